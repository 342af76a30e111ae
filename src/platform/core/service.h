#pragma once
// A platform module that takes part in the frame (physics, navigation, animation, particles, audio,
// the ad network...). Services live as long as the engine and are called in creation order.
namespace mewo::platform {

class Service {
  public:
    virtual ~Service() = default;
    virtual void platformEvents() {}                 // frame step 1
    virtual void fixedStep(double /*dt*/) {}         // step 3, after FixedUpdate
    virtual void navigationStep(double /*dt*/) {}    // step 7
    virtual void animationStep(double /*dt*/) {}     // step 8
    virtual void particleStep(double /*dt*/) {}      // step 9
    virtual void frameEnd(double /*unscaledDt*/) {}  // after the scene switch
    virtual void sceneSwitched() {}                  // after a new scene was built
    virtual void idle() {}                           // real time passed with no frame (app in background)
};

}  // namespace mewo::platform
