import { petBehaviorFor, type PetBehaviorInput } from "./petBehavior";

const base: PetBehaviorInput = { phase: "idle", isRunning: false, isPaused: false, completedFocusSessions: 2 };

describe("petBehaviorFor", () => {
  it.each<[string, Partial<PetBehaviorInput>, string]>([
    ["a newly completed session eats, even in a break", { phase: "shortBreak", lastCompletedFocusSessions: 1 }, "eat"],
    ["a lower count (a reset) does not eat", { phase: "idle", completedFocusSessions: 0, lastCompletedFocusSessions: 4 }, "idle"],
    ["a short break is happy", { phase: "shortBreak" }, "happy"],
    ["a long break is happy", { phase: "longBreak", isRunning: true }, "happy"],
    ["a running focus walks", { phase: "focus", isRunning: true }, "walk"],
    ["a paused focus stands", { phase: "focus", isRunning: true, isPaused: true }, "idle"],
    ["a focus waiting to start stands", { phase: "focus" }, "idle"],
    ["idle sleeps when the page is idle", { phase: "idle", isAppIdle: true }, "sleep"],
    ["idle stands otherwise", { phase: "idle" }, "idle"],
    ["an unknown phase stands", { phase: "hibernate", isAppIdle: true }, "idle"],
  ])("%s", (_name, input, behavior) => {
    expect(petBehaviorFor({ ...base, ...input })).toBe(behavior);
  });

  it("never eats without a last seen count", () => {
    expect(petBehaviorFor({ ...base, phase: "focus", isRunning: true, completedFocusSessions: 99 })).toBe("walk");
  });
});
