VARYING vec4 vGlow;

// Unlit: the glow, in linear light, clamped and encoded for the sRGB target
// as the scene's lit materials are.
void MAIN()
{
    vec3 light = clamp(vGlow.rgb, 0.0, 1.0);
    FRAGCOLOR = vec4(pow(light, vec3(1.0 / 2.2)), vGlow.a);
}
