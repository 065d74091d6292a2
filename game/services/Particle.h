#pragma once
// One live particle of an emitter. Velocity is a displacement per update
// step; the rates are per second.
namespace Vorn {

struct Particle {
    float x = 0;
    float y = 0;
    float velocityX = 0;
    float velocityY = 0;
    float gravity = 0;
    float radialAccel = 0;
    float tangentialAccel = 0;
    float spin = 0;
    float spinRate = 0;
    float size = 0;
    float sizeRate = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
    float redRate = 0;
    float greenRate = 0;
    float blueRate = 0;
    float alphaRate = 0;
    float age = 0;
    float life = 0;
};

}  // namespace Vorn
