#version 440
// The loading skeleton with rounded corners: a gradient along the box's
// diagonal, each point at its projection on it, cut to the corners'
// radius (anti-aliased over one pixel).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 debut;
    vec4 fin;
    vec2 taille; // the box's size in logical pixels
    float rayon;
};

void main()
{
    vec2 p = qt_TexCoord0 * taille;
    float t = clamp(dot(p, taille) / max(dot(taille, taille), 1e-6), 0.0, 1.0);
    vec4 c = mix(debut, fin, t);
    vec2 demi = taille * 0.5;
    float r = min(rayon, min(demi.x, demi.y));
    vec2 q = abs(p - demi) - (demi - vec2(r));
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    fragColor = vec4(c.rgb * c.a, c.a) * clamp(0.5 - dist, 0.0, 1.0) * qt_Opacity;
}
