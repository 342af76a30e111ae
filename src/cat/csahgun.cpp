/*
 * Keeps visualBills in step with the bill objects under stackContainer, laid out along its local
 * z. Enabling appends a stack, shoot takes the front bill and shifts the rest down, and
 * ReloadStack appends at the far end.
 */
#include "cat/csahgun.h"

#include "platform/audio/audio.h"

namespace mewo {

void csahgun::OnEnable() {
    SpawnInitialStack();
}

GameObject& csahgun::AddBill() {
    // After one showing and one shot, 29 bills reach z 0.56, so the next goes to 29 * 0.02 = 0.58.
    const float slot = billSpacing * static_cast<float>(visualBills.size());
    GameObject& bill = Instantiate(*visualBillPrefab, &*stackContainer);
    bill.transform().setLocalPosition(Vector3(0, 0, slot));
    visualBills.emplace_back(&bill);
    return bill;
}

void csahgun::SpawnInitialStack() {
    // Bills still on the list stay: every showing adds a further full stack after them.
    for (int i = 0; i < stackSize; ++i) {
        GameObject& bill = Instantiate(*visualBillPrefab, &*stackContainer);
        bill.transform().setLocalPosition(Vector3(0, 0, billSpacing * static_cast<float>(i)));
        bill.transform().setLocalRotation(Quaternion(1, 0, 0, 0));
        visualBills.emplace_back(&bill);
    }
}

void csahgun::shoot() {
    if (visualBills.empty()) return;
    const float now = static_cast<float>(Time::time());
    if (now < nextFireTime) return;
    Shoot();
    // Only a fired shot moves the limit; at 0.05 s that allows at most 20 shots per second.
    nextFireTime = now + fireRate;
}

void csahgun::Shoot() {
    Ref<GameObject> bill = visualBills.front();
    visualBills.erase(visualBills.begin());
    if (bill) Destroy(*bill);
    moneyParticleSystem->Emit(1);
    Sound::play("gun_cash");
    Sound::play("bills", moneyParticleSystem->transform().position());
    MoveStackDown();
}

// Closes the gap left by the removed front bill, so the next one to go sits at the bottom again.
void csahgun::MoveStackDown() {
    for (const Ref<GameObject>& bill : visualBills) {
        if (!bill) continue;
        Transform& t = bill->transform();
        const Vector3 p = t.localPosition();
        t.setLocalPosition(Vector3(p.x, p.y, p.z - billSpacing));
    }
}

void csahgun::ReloadStack() {
    // Zero or negative when the list already holds stackSize bills or more; the loop then adds
    // none.
    const int missing = stackSize - static_cast<int>(visualBills.size());
    // New bills go into the next free slots on top, keeping the bill's own rotation.
    for (int k = 0; k < missing; ++k) AddBill();
}

MEWO_REGISTER(csahgun)

}  // namespace mewo
