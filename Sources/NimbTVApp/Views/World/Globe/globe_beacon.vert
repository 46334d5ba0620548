VARYING vec4 vGlow;

// Each beacon's band colour comes with its emission strength in the instance
// data's first component: the cone glows at colour times strength.
void MAIN()
{
    vGlow = vec4(INSTANCE_COLOR.rgb * INSTANCE_DATA.x, INSTANCE_COLOR.a);
    POSITION = INSTANCE_MODELVIEWPROJECTION_MATRIX * vec4(VERTEX, 1.0);
}
