#version 440
// A picture covering its box, cut to the box's rounded corners (anti-aliased
// over one pixel): the part of the texture the box shows is `cadrage`
// (offset, then size, in texture coordinates).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 cadrage;
    vec2 taille; // the box's size in logical pixels
    float rayon;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 c = texture(source, cadrage.xy + qt_TexCoord0 * cadrage.zw);
    vec2 demi = taille * 0.5;
    float r = min(rayon, min(demi.x, demi.y));
    vec2 q = abs(qt_TexCoord0 * taille - demi) - (demi - vec2(r));
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    fragColor = c * clamp(0.5 - dist, 0.0, 1.0) * qt_Opacity;
}
