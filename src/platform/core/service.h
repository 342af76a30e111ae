#pragma once
// A platform module that takes part in the frame (physics, navigation, animation, particles, audio,
// the ad network...). The engine creates every registered service when it starts, in the order
// below, and calls them in that order in each frame step; they live as long as the engine.
namespace mewo::platform {

// The one start-up order. Input first, so a frame's steps see the input of that frame; the
// simulation in frame-step order; the mixer after everything that starts sounds; the ad network
// before the app's lifecycle, so full-screen content shown during the ad network's frame end
// sends the app to the background at the end of that same frame.
enum class ServiceOrder : int {
    Input,
    Physics,
    Navigation,
    Animation,
    Particles,
    Audio,
    AdNetwork,
    AppLifecycle,
};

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
