import { HAPPY_DURATION_MS, petBehaviorStore } from "./petBehaviorStore";

describe("petBehaviorStore", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });

  it("a click during a break is happy for 1.4 s, then settles back to the base behaviour", () => {
    const store = petBehaviorStore.getState();
    store.setBehavior("walk");
    store.triggerHappy();
    expect(petBehaviorStore.getState()).toMatchObject({ behavior: "happy", baseBehavior: "walk" });

    vi.setSystemTime(1_000_000 + HAPPY_DURATION_MS - 1);
    petBehaviorStore.getState().settleHappy();
    expect(petBehaviorStore.getState().behavior).toBe("happy");

    vi.setSystemTime(1_000_000 + HAPPY_DURATION_MS);
    petBehaviorStore.getState().settleHappy();
    expect(petBehaviorStore.getState()).toMatchObject({ behavior: "walk", happyUntil: 0 });
  });

  it("a new base behaviour during the happy time is kept for later", () => {
    petBehaviorStore.getState().triggerHappy();
    petBehaviorStore.getState().setBehavior("sleep");
    expect(petBehaviorStore.getState()).toMatchObject({ behavior: "happy", baseBehavior: "sleep" });
    vi.setSystemTime(1_000_000 + HAPPY_DURATION_MS);
    petBehaviorStore.getState().setBehavior("idle");
    expect(petBehaviorStore.getState()).toMatchObject({ behavior: "idle", baseBehavior: "idle" });
  });

  it("settling without a happy time changes nothing", () => {
    petBehaviorStore.getState().setBehavior("eat");
    const before = petBehaviorStore.getState();
    petBehaviorStore.getState().settleHappy();
    expect(petBehaviorStore.getState()).toBe(before);
  });
});
