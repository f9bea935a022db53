#version 440
// One direction of a separable Gaussian blur; the texture's edges are
// mirrored, so a panel's border never darkens with what lies outside it.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 pas;    // one texel in the blur's direction
    float sigma; // in texels
};
layout(binding = 1) uniform sampler2D source;

vec2 miroir(vec2 uv)
{
    uv = abs(uv);
    return 1.0 - abs(1.0 - uv);
}

void main()
{
    int rayon = int(ceil(3.0 * sigma));
    float deuxS2 = 2.0 * sigma * sigma;
    vec4 somme = vec4(0.0);
    float poids = 0.0;
    for (int i = -48; i <= 48; ++i) {
        if (i < -rayon || i > rayon)
            continue;
        float w = exp(-float(i * i) / deuxS2);
        somme += texture(source, miroir(qt_TexCoord0 + float(i) * pas)) * w;
        poids += w;
    }
    fragColor = somme / poids;
}
