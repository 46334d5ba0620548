// The interactive earth: a lit, textured sphere with a cloud shell, an
// atmosphere rim and a fixed starfield, turned under a fixed camera by the
// controller (pitch node holding the yaw node), with beacons, the selected
// and hovered markers and outlines. Pointer input goes to the controller in
// item pixels; everything the scene shows is bound to it.
import QtQuick
import QtQuick3D
import NimbTV

Item {
    id: root

    readonly property InteractiveGlobeController controller: globe
    readonly property real degrees: 180 / Math.PI

    InteractiveGlobeController {
        id: globe
    }

    onWidthChanged: globe.setViewSize(width, height)
    onHeightChanged: globe.setViewSize(width, height)
    Component.onCompleted: globe.setViewSize(width, height)

    View3D {
        id: view
        objectName: "globeView3D"
        anchors.fill: parent
        camera: camera
        // Drawn into a texture of its own. The window's own pass (Inline) is
        // cheaper under the software renderer, but Qt Quick 3D 6.4 crashes in
        // its renderer when an inline view is made again after one was
        // removed, which the atlas does at every opening and List/3D switch.
        renderMode: View3D.Offscreen

        environment: SceneEnvironment {
            backgroundMode: SceneEnvironment.Transparent
            clearColor: "transparent"
            antialiasingMode: SceneEnvironment.NoAA
        }

        // The images are QImage properties, which Qt 6.4's qmllint has no
        // type for; the texture data items take them as they are.
        Texture {
            id: diffuseTexture
            textureData: GlobeImageTextureData { image: globe.diffuseImage } // qmllint disable type
        }
        Texture {
            id: normalTexture
            textureData: GlobeImageTextureData { image: globe.normalImage } // qmllint disable type
        }
        Texture {
            id: specularTexture
            textureData: GlobeImageTextureData { image: globe.specularImage } // qmllint disable type
        }
        Texture {
            id: emissionTexture
            textureData: GlobeImageTextureData { image: globe.emissionImage } // qmllint disable type
        }
        Texture {
            id: cloudsTexture
            textureData: GlobeImageTextureData { image: globe.cloudsImage } // qmllint disable type
        }

        PerspectiveCamera {
            id: camera
            fieldOfView: 39
            fieldOfViewOrientation: PerspectiveCamera.Vertical
            clipNear: 0.1
            clipFar: 50
            position: Qt.vector3d(0, 0, globe.cameraZ)
        }

        // Ambient (0.62, 0.72, 0.88) at half strength rides on the key light.
        // Both lights look at the centre: the key from (5, 2.6, 4.2), the fill from (-5, -2, -4).
        DirectionalLight {
            id: keyLight
            color: Qt.rgba(1, 0.98, 0.95, 1)
            ambientColor: Qt.rgba(0.31, 0.36, 0.44, 1)
            brightness: 1.26
            position: Qt.vector3d(5, 2.6, 4.2)
            eulerRotation: Qt.vector3d(-21.7, 50, 0)
        }
        DirectionalLight {
            id: fillLight
            color: Qt.rgba(0.2, 0.85, 1, 1)
            brightness: 0.36
            position: Qt.vector3d(-5, -2, -4)
            eulerRotation: Qt.vector3d(17.35, -128.66, 0)
        }

        Model {
            objectName: "globeStars"
            geometry: GlobeStarfieldGeometry {}
            materials: PrincipledMaterial {
                lighting: PrincipledMaterial.NoLighting
                baseColor: Qt.rgba(1, 1, 1, 0.72)
                pointSize: 2
            }
        }

        Node {
            id: pitchNode
            eulerRotation: Qt.vector3d(globe.pitch * root.degrees, 0, 0)

            Node {
                id: yawNode
                eulerRotation: Qt.vector3d(0, globe.yaw * root.degrees, 0)

                Model {
                    id: earth
                    objectName: "globeEarth"
                    geometry: GlobeSphereGeometry { radius: 1; segments: 56 }
                    // A map multiplies its colour here: textured, the colours turn
                    // white so the images show as they are.
                    materials: DefaultMaterial {
                        diffuseColor: globe.texturesApplied ? "white" : Qt.rgba(0.025, 0.095, 0.24, 1)
                        diffuseMap: globe.texturesApplied ? diffuseTexture : null
                        normalMap: globe.texturesApplied ? normalTexture : null
                        bumpAmount: 0.48
                        specularMap: globe.texturesApplied ? specularTexture : null
                        specularTint: globe.texturesApplied ? "white" : Qt.rgba(0.22, 0.52, 0.78, 1)
                        specularAmount: 1
                        specularRoughness: 0.66
                        emissiveMap: globe.texturesApplied ? emissionTexture : null
                        emissiveFactor: globe.texturesApplied ? Qt.vector3d(0.45, 0.45, 0.45) : Qt.vector3d(0, 0, 0)
                    }
                }

                Model {
                    id: clouds
                    objectName: "globeClouds"
                    visible: globe.cloudsShown
                    opacity: 0.25
                    eulerRotation: Qt.vector3d(0, globe.cloudYaw * root.degrees, 0)
                    geometry: GlobeSphereGeometry { radius: 1.012; segments: 40 }
                    materials: DefaultMaterial {
                        diffuseColor: "white"
                        diffuseMap: globe.texturesApplied ? cloudsTexture : null
                        // The cloud image is white wherever it covers, so a plain
                        // glow of 0.14, weighed by the image's cover as it blends,
                        // is the image's own glow without a second lookup.
                        emissiveFactor: Qt.vector3d(0.14, 0.14, 0.14)
                        blendMode: DefaultMaterial.SourceOver
                    }
                }

                Model {
                    objectName: "globeSelectedOutline"
                    visible: globe.selectedOutlineCode !== ""
                    geometry: GlobeOutlineGeometry { countryCode: globe.selectedOutlineCode; radius: 1.0036 }
                    materials: PrincipledMaterial {
                        lighting: PrincipledMaterial.NoLighting
                        baseColor: Qt.rgba(1, 0.78, 0.22, 0.95)
                    }
                }
                Model {
                    objectName: "globeHoveredOutline"
                    visible: globe.hoveredOutlineCode !== ""
                    geometry: GlobeOutlineGeometry { countryCode: globe.hoveredOutlineCode; radius: 1.0028 }
                    materials: PrincipledMaterial {
                        lighting: PrincipledMaterial.NoLighting
                        baseColor: Qt.rgba(0.24, 0.94, 1, 0.9)
                    }
                }

                Model {
                    objectName: "globeBeacons"
                    visible: globe.beaconCount > 0
                    geometry: GlobeConeGeometry {}
                    instancing: GlobeBeaconInstancing { controller: globe }
                    // Band colour times the band's emission strength, both per instance.
                    materials: CustomMaterial {
                        shadingMode: CustomMaterial.Unshaded
                        cullMode: Material.NoCulling
                        sourceBlend: CustomMaterial.SrcAlpha
                        destinationBlend: CustomMaterial.OneMinusSrcAlpha
                        vertexShader: "globe_beacon.vert"
                        fragmentShader: "globe_beacon.frag"
                    }
                }

                Model {
                    objectName: "globeSelectedMarker"
                    source: "#Sphere"
                    visible: globe.selectedMarkerVisible
                    position: globe.selectedMarkerPosition
                    scale: Qt.vector3d(0.0155 / 50, 0.0155 / 50, 0.0155 / 50)
                    materials: PrincipledMaterial {
                        lighting: PrincipledMaterial.NoLighting
                        baseColor: Qt.rgba(1, 0.78, 0.2, 1)
                    }
                }
                Model {
                    objectName: "globeHoveredMarker"
                    source: "#Sphere"
                    visible: globe.hoveredMarkerVisible
                    position: globe.hoveredMarkerPosition
                    scale: Qt.vector3d(0.014 / 50, 0.014 / 50, 0.014 / 50)
                    materials: PrincipledMaterial {
                        lighting: PrincipledMaterial.NoLighting
                        baseColor: Qt.rgba(0.3, 0.95, 1, 1)
                    }
                }
            }

            Model {
                objectName: "globeAtmosphere"
                geometry: GlobeSphereGeometry { radius: 1.05; segments: 40 }
                materials: CustomMaterial {
                    shadingMode: CustomMaterial.Unshaded
                    sourceBlend: CustomMaterial.One
                    destinationBlend: CustomMaterial.One
                    vertexShader: "globe_atmosphere.vert"
                    fragmentShader: "globe_atmosphere.frag"
                }
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: globe.cursorShape
        onPressed: mouse => globe.pointerPressed(mouse.x, mouse.y)
        onPositionChanged: mouse => globe.pointerMoved(mouse.x, mouse.y)
        onReleased: mouse => globe.pointerReleased(mouse.x, mouse.y)
        onCanceled: globe.pointerExited()
        onExited: globe.pointerExited()
        onWheel: wheel => {
            const precise = wheel.pixelDelta.y !== 0
            globe.wheel(precise ? wheel.pixelDelta.y : wheel.angleDelta.y / 120, precise)
        }
    }
}
