#version 440
// Glass layers: each quad carries its colour (premultiplied) and, for the
// frost, its texture coordinates; the fragment stage cuts it to the panel's
// rounded shape from the panel-local position.
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 coordonnee;
layout(location = 2) in vec4 couleur;
layout(location = 0) out vec2 v_local;
layout(location = 1) out vec2 v_coordonnee;
layout(location = 2) out vec4 v_couleur;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float mode;   // 0: fill, 1: the 1-pixel border ring
    vec2 taille;  // the panel's size
    vec4 rayons;  // top left, top right, bottom right, bottom left
};
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    v_local = qt_Vertex.xy;
    v_coordonnee = coordonnee;
    v_couleur = couleur;
    gl_Position = qt_Matrix * qt_Vertex;
}
