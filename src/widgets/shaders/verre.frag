#version 440
layout(location = 0) in vec2 v_local;
layout(location = 1) in vec2 v_coordonnee;
layout(location = 2) in vec4 v_couleur;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float mode;
    vec2 taille;
    vec4 rayons;
};

// Signed distance to the panel's rounded rectangle (negative inside).
float distance(vec2 p)
{
    vec2 demi = taille * 0.5;
    vec2 d = p - demi;
    float r = d.y < 0.0 ? (d.x < 0.0 ? rayons.x : rayons.y) : (d.x < 0.0 ? rayons.w : rayons.z);
    vec2 q = abs(d) - (demi - vec2(r));
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main()
{
    float d = distance(v_local);
    float couverture = clamp(0.5 - d, 0.0, 1.0);
    if (mode > 0.5)
        couverture -= clamp(-0.5 - d, 0.0, 1.0);
    fragColor = v_couleur * couverture * qt_Opacity;
}
