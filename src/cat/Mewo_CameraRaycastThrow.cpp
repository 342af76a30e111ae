/*
 * Lets the player look at, pick up, carry and drop things through the camera, and runs the timed
 * paw attack. Each frame a ray sets the crosshair, the outline and the buttons, and then a carried
 * object is moved clear of walls. ThrowRaycast takes up what its own ray hits, along a plain path
 * or a gun path, and DropObject ends both through Release. pickedObject, pickedRigidbody and
 * isgunactive tie these steps together: a pick-up sets them and a drop clears them, so they must
 * change together. The paw attack shares none of this state.
 */
#include "cat/Mewo_CameraRaycastThrow.h"

#include <algorithm>
#include <string>

#include "ads/AdmobAdsManager.h"
#include "cat/gun.h"
#include "cat/gunmanager.h"
#include "cat/vectors.h"
#include "flow/vocabulary.h"
#include "platform/anim/random.h"
#include "platform/anim/visuals.h"
#include "platform/audio/audio.h"
#include "platform/core/layers.h"
#include "quests/Mewo_questmanager.h"

namespace mewo {

namespace {
const Color White{1, 1, 1, 1};
const Color Green{0, 1, 0, 1};
const Color Red{1, 0, 0, 1};

// An object without an Outline is passed over, so it can be the looked-at object and show no mark.
void SetHighlight(GameObject& obj, bool on) {
    if (auto* outline = obj.GetComponent<Outline>()) outline->setEnabled(on);
}

// The tags that get the pick button; for any other tag UpdateCrosshair shows the ad button.
bool ShowsPickControl(const std::string& tag) {
    return tag == tags::PickObjects || tag == tags::gun1 || tag == tags::gun2 || tag == tags::gun3 ||
           tag == tags::gun4;
}
}  // namespace

void Mewo_CameraRaycastThrow::Start() {
    Ref<Mewo_CameraRaycastThrow> self(this);
    throwButton->AddListener([self] { self->ThrowRaycast(); });
    dropButton->AddListener([self] { self->DropObject(); });
}

void Mewo_CameraRaycastThrow::Update() {
    UpdateCrosshair();
    KeepHeldClear();
}

// The held thing rides at the hold point unless a wall, floor or piece of furniture lies between
// the eye and there: then it is held short of it, and pushed back out of anything it would still
// poke into (pressed against a wall, the eye is closer to it than the thing is big).
void Mewo_CameraRaycastThrow::KeepHeldClear() {
    // A gun rides hidden at the hold point and is shown there again at the drop, so it is kept
    // clear too; the "gun4" pick-up stays where it lay.
    if (!pickedObject || !Object_Pos || pickedObject->transform().parent() != &*Object_Pos) return;
    GameObject& held = *pickedObject;
    auto* collider = held.GetComponent<Collider>();
    if (!collider) return;
    const ShapeDesc shape = collider->shapeDesc();
    float radius = 0;
    // The held thing is treated as a ball around its collider, so its rotation does not matter. A
    // box uses half its diagonal: 2 by 1 by 2 has a diagonal of 3 and gives 1.5.
    switch (shape.kind) {
        case ShapeDesc::Kind::Box:
            radius = 0.5f * glm::length(shape.size);
            break;
        case ShapeDesc::Kind::Sphere:
            radius = shape.radius;
            break;
        case ShapeDesc::Kind::Capsule:
            radius = 0.5f * shape.height;
            break;
        // Other shapes are measured by their world bounds; without bounds the radius stays 0 and
        // the search works with a single point.
        default: {
            Vector3 lo, hi;
            if (collider->worldBounds(lo, hi)) radius = 0.5f * glm::length(hi - lo);
        }
    }
    // The collider's centre need not be the object's origin. The search below moves the centre,
    // and this offset turns the result back into an object position.
    const Vector3 offset = collider->worldCenter() - held.transform().position();
    const Vector3 eye = playerCamera->transform().position();
    const Vector3 toHold = Object_Pos->position() - eye;
    const float reach = glm::length(toHold);
    Vector3 centre = Object_Pos->position();
    const GameObject* cat = &gameObject();
    RaycastHit hit;
    // When the eye and the hold point coincide there is no direction to divide out, so the cast is
    // skipped and the centre stays at the hold point. Otherwise the direction has length 1, and a
    // hit at 1.2 on a reach of 2 puts the centre 1.2 from the eye.
    if (reach > 1e-5f && Physics::SphereCast(eye, radius, toHold / reach, reach, HoldBlockers, hit, cat))
        centre = eye + toHold / reach * hit.distance;
    // Pushing out of one surface can press into another, as in a corner, so the push is repeated
    // up to four times and stops early once a round moves nothing.
    for (int i = 0; i < 4; ++i) {
        bool moved = false;
        for (const OverlapHit& o : Physics::OverlapCapsule(centre, centre, radius, HoldBlockers, cat)) {
            if (o.depth <= 1e-4f) continue;
            // The extra 1e-3 leaves a small gap, so the next round does not find the same contact
            // again. Overlaps were measured before this round's pushes, which add up.
            centre += o.normal * (o.depth + 1e-3f);
            moved = true;
        }
        if (!moved) break;
    }
    held.transform().setPosition(centre - offset);
}

void Mewo_CameraRaycastThrow::ClearHighlight() {
    if (!lastHighlightedObject) return;
    SetHighlight(*lastHighlightedObject, false);
    lastHighlightedObject.reset();
}

// The first state that applies decides the frame: something held, a gun active, nothing hit,
// something hit. Only the last leaves an outline on, so each of the others has to clear it.
void Mewo_CameraRaycastThrow::UpdateCrosshair() {
    if (pickedObject) {
        crosshair->color = White;
        Pick_Button->SetActive(false);
        adbutton->gameObject().SetActive(false);
        ClearHighlight();
        return;
    }

    const Transform& eye = playerCamera->transform();
    RaycastHit hit;
    if (isgunactive) {
        const bool onTarget = Physics::Raycast(eye.position(), eye.forward(), raycastRange,
                                               Layers::GetMask({layers::GunTarget}), hit);
        crosshair->color = onTarget && hit.gameObject->CompareTag(tags::Enemy) ? Red : White;
        ClearHighlight();
        adbutton->gameObject().SetActive(false);
        Pick_Button->SetActive(false);
        return;
    }

    if (!Physics::Raycast(eye.position(), eye.forward(), raycastRange, targetLayer, hit)) {
        ClearHighlight();
        crosshair->color = White;
        Pick_Button->SetActive(false);
        adbutton->gameObject().SetActive(false);
        return;
    }
    GameObject& looked = *hit.gameObject;
    // Outlines are switched only when the looked-at object changes. The old one may be empty, on a
    // first look or after ClearHighlight.
    if (lastHighlightedObject.get() != &looked) {
        if (lastHighlightedObject) SetHighlight(*lastHighlightedObject, false);
        SetHighlight(looked, true);
        lastHighlightedObject.reset(&looked);
    }
    crosshair->color = Green;
    // Only one control is switched on; the other keeps whatever it showed.
    if (ShowsPickControl(looked.tag))
        Pick_Button->SetActive(true);
    else
        adbutton->gameObject().SetActive(true);
}

void Mewo_CameraRaycastThrow::ThrowRaycast() {
    // One thing is held at a time; a second pick-up would overwrite pickedObject and leave the
    // first without its release.
    if (pickedObject) return;
    const Vector3 origin = playerCamera->transform().position();
    const Vector3 direction = normalizedOrZero(playerCamera->transform().forward());

    if (isgunactive) {
        if (shootparticle && shootPoint) {
            GameObject& shot = Instantiate(*shootparticle, shootPoint->position(), shootPoint->rotation());
            if (auto* body = shot.GetComponent<Rigidbody>())
                body->AddForce(shootPoint->forward() * shootForce, ForceMode::Impulse);
            Log::info("🔫 Projectile fired!");
        } else {
            Log::warning("ProjectilePrefab or ShootPoint not assigned!");
        }
        return;
    }

    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, raycastRange, targetLayer, hit)) return;
    // The path is chosen by the tag of the object that carries the collider, while hit.gameObject
    // is the one picked up.
    const std::string tag = hit.collider->gameObject().tag;
    GameObject& held = *hit.gameObject;
    if (tag == tags::PickObjects || tag == tags::rad) {
        pickedObject.reset(&held);
        // Must be set before CarrySteps, because StopPhysics reads it. It is empty for an object
        // without a Rigidbody.
        pickedRigidbody.reset(held.GetComponent<Rigidbody>());
        // Reported at each pick-up, so taking the same object again after a drop reports again.
        if (tag == tags::rad) Mewo_questmanager::Instance->dotheprogress(quests::RadPickedUp);
        CarrySteps(held);
    } else {
        GunPickupSteps(held, tag);
    }
}

// Looks at the first child alone, so a marker has to be at index 0 to be hidden. Release does not
// show it again.
void Mewo_CameraRaycastThrow::HideMarkerChild(GameObject& held) {
    Transform& t = held.transform();
    if (t.childCount() > 0 && t.GetChild(0)->gameObject().CompareTag(tags::child))
        t.GetChild(0)->gameObject().SetActive(false);
}

// With the collider off and the body kinematic, the held thing neither bumps into the world nor
// falls away from the hold point. Release undoes both.
void Mewo_CameraRaycastThrow::StopPhysics(GameObject& held) {
    if (auto* collider = held.GetComponent<Collider>()) collider->setEnabled(false);
    if (pickedRigidbody) pickedRigidbody->isKinematic = true;
}

void Mewo_CameraRaycastThrow::ParentToHoldPoint(GameObject& held) {
    held.transform().SetParent(&*Object_Pos, true);
    // Set after parenting, because local values are measured from the new parent. The quaternion
    // has w first, so this one means no rotation.
    held.transform().setLocalPosition(Vector3(0, 0, 0));
    held.transform().setLocalRotation(Quaternion(1, 0, 0, 0));
}

void Mewo_CameraRaycastThrow::CarrySteps(GameObject& held) {
    Sound::play("pickup");
    HideMarkerChild(held);
    StopPhysics(held);
    ParentToHoldPoint(held);
    Pick_Button->SetActive(false);
    Drop_Button->SetActive(true);
    // Counts down at each plain carry; gun pick-ups leave it alone and a drop does not give it
    // back. From 3 the label reads 2, then 1, and is hidden at 0 on the third carry.
    I -= 1;
    Life->text = std::to_string(I);
    if (I == 0) Life->gameObject().SetActive(false);
}

void Mewo_CameraRaycastThrow::GunPickupSteps(GameObject& held, const std::string& tag) {
    Sound::play("pickup");
    // Hides the models first, so one shown earlier does not stay beside the new one. The loop
    // below then shows each model whose tag equals the pick-up's.
    alloff();
    pickedObject.reset(&held);
    pickedRigidbody.reset(held.GetComponent<Rigidbody>());
    HideMarkerChild(held);
    held.SetActive(false);
    for (const Ref<GameObject>& model : gun) {
        if (tag != model->tag) continue;
        model->SetActive(true);
        flags = model->CompareTag(tags::gun4);
    }
    StopPhysics(held);
    // The "gun4" pick-up stays hidden where it lay; the others ride along at the hold point.
    if (!flags) ParentToHoldPoint(held);
    // Needs a gun component on the pick-up, since the number handed to gunmanager is read from it.
    gunmanager::instance->shootguns = Ref<mewo::gun>(held.GetComponent<mewo::gun>())->gunnumber;
    Pick_Button->SetActive(false);
    Drop_Button->SetActive(true);
    isgunactive = true;
    gunbutton->SetActive(true);
}

void Mewo_CameraRaycastThrow::DropObject() {
    if (!pickedObject) return;
    if (isgunactive) {
        alloff();
        isgunactive = false;
        // The pick-up was hidden when taken, so it is shown again here. This has to come before
        // Release, which empties pickedObject.
        pickedObject->SetActive(true);
        Release();
        gunbutton->SetActive(false);
    } else {
        Release();
    }
    Pick_Button->SetActive(false);
    Drop_Button->SetActive(false);
}

void Mewo_CameraRaycastThrow::Release() {
    GameObject& held = *pickedObject;
    held.transform().SetParent(nullptr, true);
    if (pickedRigidbody) {
        Rigidbody& body = *pickedRigidbody;
        // A kinematic body does not respond to forces, so this comes before the impulse and
        // torque. Zeroing both velocities makes the fling start from rest.
        body.isKinematic = false;
        body.setVelocity(Vector3(0, 0, 0));
        body.setAngularVelocity(Vector3(0, 0, 0));
        // Speed is impulse divided by mass, so without the scaling a very light thing would shoot
        // away. If the floor were 2, a mass of 0.5 would get a quarter of DropImpulse; from the
        // floor upward the full impulse applies.
        const float impulse = DropImpulse * std::min(1.0f, body.mass / FlingMassFloor);
        body.AddForce(normalizedOrZero(playerCamera->transform().forward()) * impulse, ForceMode::Impulse);
        // One draw per statement fixes the order x, y, z. As arguments of a single call their
        // order would be unspecified, and the same random sequence could give another spin.
        const float x = Random::Range(-DropTorque, DropTorque);
        const float y = Random::Range(-DropTorque, DropTorque);
        const float z = Random::Range(-DropTorque, DropTorque);
        body.AddTorque(Vector3(x, y, z));
        Sound::play("fling");
    }
    // Runs for an object without a body as well, since StopPhysics turned its collider off too.
    if (auto* collider = held.GetComponent<Collider>()) collider->setEnabled(true);
    pickedObject.reset();
    pickedRigidbody.reset();
}

// Touches only the models; isgunactive and the gun button are left to the caller.
void Mewo_CameraRaycastThrow::alloff() {
    for (const Ref<GameObject>& model : gun) model->SetActive(false);
}

void Mewo_CameraRaycastThrow::playad() {
    // The method is given by name, so renaming ThrowRaycast means changing this text too. The same
    // holds for the names passed to Invoke.
    AdmobAdsManager::Instance->ShowRewardedVideo(RewardUserDelegate(*this, "ThrowRaycast"));
}

void Mewo_CameraRaycastThrow::shoot() {
    ThrowRaycast();
}

void Mewo_CameraRaycastThrow::peeon() {
    pee->SetActive(true);
    // Every press schedules its own end; overlapping presses end with the first one's.
    Invoke("off", PeeSeconds);
    // The test comes before the assignment: a press that finds the flag false only sets it, and
    // the presses after that show the ad.
    if (firsttime) AdmobAdsManager::Instance->ShowInterstitial();
    firsttime = true;
}

void Mewo_CameraRaycastThrow::off() {
    pee->SetActive(false);
}

// ---- paw attack ----------------------------------------------------------------------------

void Mewo_Animator_Controller::Attack_Punch() {
    // Presses during a punch are ignored until turnoff clears the flag, so one punch has one
    // pending turnoff and cannot be cut short by an earlier one.
    if (flag) return;
    flag = true;
    Player_Animator->SetBool(anim::Attack, true);
    Invoke("turnoff", PunchSeconds);
}

void Mewo_Animator_Controller::turnoff() {
    flag = false;
    Player_Animator->SetBool(anim::Attack, false);
}

void Mewo_Animator_Controller::Attack_Punchfalse() {}

MEWO_REGISTER(Mewo_CameraRaycastThrow)
MEWO_REGISTER(Mewo_Animator_Controller)

}  // namespace mewo
