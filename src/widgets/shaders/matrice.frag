#version 440
// The blurred backdrop through the glass's colour matrix, cut to the panel's
// rounded shape (anti-aliased over one pixel).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    mat4 matrice;
    vec4 decalage;
    vec2 taille;  // the panel's size in logical pixels
    vec4 rayons;  // top left, top right, bottom right, bottom left
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 c = texture(source, qt_TexCoord0);
    vec3 rgb = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
    vec4 n = clamp(matrice * vec4(rgb, c.a) + decalage, 0.0, 1.0);

    vec2 p = qt_TexCoord0 * taille;
    vec2 demi = taille * 0.5;
    vec2 d = p - demi;
    float r = d.y < 0.0 ? (d.x < 0.0 ? rayons.x : rayons.y) : (d.x < 0.0 ? rayons.w : rayons.z);
    r = min(r, min(demi.x, demi.y));
    vec2 q = abs(d) - (demi - vec2(r));
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float masque = clamp(0.5 - dist, 0.0, 1.0);
    fragColor = vec4(n.rgb * n.a, n.a) * masque * qt_Opacity;
}
