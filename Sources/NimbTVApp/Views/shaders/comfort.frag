#version 440
// Picture comfort filter: saturation around the luma, brightness added,
// contrast around mid grey, then the warmth gains per channel.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float brightness;
    float contrast;
    float saturation;
    vec3 gains;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 texel = texture(source, qt_TexCoord0);
    vec3 c = texel.a > 0.0 ? texel.rgb / texel.a : texel.rgb;
    float luma = dot(c, vec3(0.2125, 0.7154, 0.0721));
    c = mix(vec3(luma), c, saturation);
    c = c + brightness;
    c = (c - 0.5) * contrast + 0.5;
    c = clamp(c * gains, 0.0, 1.0);
    fragColor = vec4(c * texel.a, texel.a) * qt_Opacity;
}
