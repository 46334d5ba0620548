VARYING vec3 vNormal;
VARYING vec3 vViewVec;

// A cyan glow strongest at the silhouette, added over what lies behind.
void MAIN()
{
    float ndotv = clamp(dot(normalize(vNormal), normalize(vViewVec)), 0.0, 1.0);
    float rim = pow(1.0 - ndotv, 2.8);
    FRAGCOLOR = vec4(0.18, 0.74, 1.0, 1.0) * (rim * 0.62);
}
