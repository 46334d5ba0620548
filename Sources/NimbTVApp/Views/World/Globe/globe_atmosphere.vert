VARYING vec3 vNormal;
VARYING vec3 vViewVec;

void MAIN()
{
    vNormal = normalize(NORMAL_MATRIX * NORMAL);
    vec4 world = MODEL_MATRIX * vec4(VERTEX, 1.0);
    vViewVec = CAMERA_POSITION - world.xyz;
    POSITION = MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
