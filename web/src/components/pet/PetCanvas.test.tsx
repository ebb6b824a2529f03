import { act } from "react";
import { setNativeIpc } from "../../lib/bridge";
import { en } from "../../i18n/en";
import { petBehaviorStore } from "../../stores/petBehaviorStore";
import { settingsStore } from "../../stores/settingsStore";
import { timerStore } from "../../stores/timerStore";
import { installFakeCanvas } from "../../test/fakeCanvas";
import { FakeIpc } from "../../test/fakeIpc";
import { cleanupRendered, flush, render } from "../../test/render";
import type { TimerSnapshot } from "../../types";
import { PetCanvas } from "./PetCanvas";
import { PetPicker } from "./PetPicker";
import { PetStage } from "./PetStage";
import * as spriteData from "./spriteData";

const FOCUS: TimerSnapshot = { phase: "focus", remainingSeconds: 900, totalSeconds: 1500, completedFocusSessions: 1, isRunning: true, isPaused: false };

function notchCore(snapshot: TimerSnapshot | null): FakeIpc {
  const ipc = new FakeIpc("notch").answer("notch_window_ready", null);
  if (snapshot) ipc.answer("timer_get_state", snapshot);
  else ipc.hold("timer_get_state");
  setNativeIpc(ipc);
  return ipc;
}

const behavior = () => petBehaviorStore.getState().behavior;

describe("PetCanvas", () => {
  let draw: ReturnType<typeof vi.spyOn>;
  let contexts: ReturnType<typeof installFakeCanvas>;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "requestAnimationFrame", "cancelAnimationFrame"] });
    contexts = installFakeCanvas();
    draw = vi.spyOn(spriteData, "drawPetFrame");
    // The count the pet has seen at mount is the store's.
    timerStore.setState({ completedFocusSessions: FOCUS.completedFocusSessions });
  });

  it("waits for the settings and a first snapshot, then paints and reports ready once", async () => {
    const ipc = notchCore(null);
    render(<PetCanvas notchMode />);
    await flush();
    act(() => settingsStore.getState().applySettings({ ...settingsStore.getState(), petSpecies: "fox" }));
    expect(draw).not.toHaveBeenCalled();
    ipc.release("timer_get_state", { ok: FOCUS });
    await flush();
    expect(draw).toHaveBeenCalledTimes(1);
    const [, species, pose, , speed, opacity, options] = draw.mock.calls[0];
    expect([species, pose, speed, opacity]).toEqual(["fox", "walk", 50, 100]);
    // Centred in the 240-pixel canvas, fitted to the 64-pixel shelf (jsdom has no layout).
    expect(options).toEqual({ canvasOffsetX: 72 + spriteData.walkSwayOffset("fox", "walk", Date.now(), 50), ...spriteData.fitPetToShelf("fox", "walk", 64) });
    expect(ipc.callsOf("notch_window_ready")).toEqual([{}]);

    act(() => vi.advanceTimersByTime(200));
    expect(draw.mock.calls.length).toBeGreaterThan(5);
    expect(ipc.callsOf("notch_window_ready")).toHaveLength(1);
  });

  it("eats for 1.4 s when the count rose since mount, and a pause ends the meal at once", async () => {
    timerStore.setState({ completedFocusSessions: 0 });
    settingsStore.setState({ hasLoadedSettings: true });
    const ipc = notchCore({ ...FOCUS, phase: "shortBreak", isRunning: false, completedFocusSessions: 1 });
    render(<PetCanvas notchMode />);
    await flush();
    expect(behavior()).toBe("eat");
    act(() => vi.advanceTimersByTime(1400));
    expect(behavior()).toBe("happy");

    act(() => ipc.emit("timer:tick", { ...FOCUS, phase: "shortBreak", completedFocusSessions: 2 }));
    expect(behavior()).toBe("eat");
    act(() => ipc.emit("timer:tick", { ...FOCUS, phase: "focus", isRunning: false, isPaused: true, completedFocusSessions: 2 }));
    expect(behavior()).toBe("idle");
    act(() => vi.advanceTimersByTime(2000));
    expect(behavior()).toBe("idle");
  });

  it("never eats when the count did not change since mount", async () => {
    timerStore.setState({ completedFocusSessions: 1 });
    settingsStore.setState({ hasLoadedSettings: true });
    notchCore(FOCUS);
    render(<PetCanvas notchMode />);
    await flush();
    expect(behavior()).toBe("walk");
  });

  it("a click makes it happy for 1.4 s, then the walk resumes", async () => {
    settingsStore.setState({ hasLoadedSettings: true });
    notchCore(FOCUS);
    const root = render(<PetCanvas notchMode />);
    await flush();
    act(() => (root.querySelector("canvas.pet-canvas") as HTMLCanvasElement).click());
    act(() => vi.advanceTimersByTime(100));
    expect(draw.mock.calls.at(-1)?.[2]).toBe("happy");
    act(() => vi.advanceTimersByTime(1400));
    expect(draw.mock.calls.at(-1)?.[2]).toBe("walk");
  });

  it("sleeps after 90 s without input in the idle phase", async () => {
    settingsStore.setState({ hasLoadedSettings: true });
    notchCore({ ...FOCUS, phase: "idle", isRunning: false });
    render(<PetCanvas notchMode />);
    await flush();
    expect(behavior()).toBe("idle");
    act(() => vi.advanceTimersByTime(90_000));
    expect(behavior()).toBe("sleep");
  });

  it("paints a new species at once and clears the canvas when unmounted", async () => {
    settingsStore.setState({ hasLoadedSettings: true });
    notchCore(FOCUS);
    const root = render(<PetCanvas notchMode />);
    await flush();
    draw.mockClear();
    act(() => settingsStore.setState({ petSpecies: "rabbit" }));
    expect(draw.mock.calls[0]?.[1]).toBe("rabbit");
    const context = contexts.get(root.querySelector("canvas")!)!;
    const paints = draw.mock.calls.length;
    const clears = context.clears;
    cleanupRendered();
    expect(context.clears).toBeGreaterThan(clears);
    act(() => vi.advanceTimersByTime(500));
    expect(draw.mock.calls.length).toBe(paints);
  });
});

describe("PetPicker and PetStage", () => {
  it.each([
    ["fox", ["fox"]],
    ["whitePup", []],
  ])("with value %s marks %o pressed, in the fixed order, and a click chooses", (value, pressed) => {
    const chosen: string[] = [];
    const root = render(<PetPicker ariaLabel="Pets" petNames={en.petNames} value={value} onChange={(s) => chosen.push(s)} />);
    const buttons = [...root.querySelectorAll("button.pet-choice")] as HTMLButtonElement[];
    expect(buttons.map((b) => b.dataset.label)).toEqual(["Tiny Tomato", "Fox Cub", "Kitten", "Bunny", "Puppy Pal", "Piglet"]);
    expect(buttons.filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.title)).toEqual(
      pressed.map((s) => en.petNames[s as "fox"]),
    );
    expect(root.querySelector(".pet-choice.active")?.getAttribute("aria-label") ?? null).toBe(pressed.length ? "Fox Cub" : null);
    act(() => buttons[5].click());
    expect(chosen).toEqual(["pig"]);
    expect(root.querySelectorAll("canvas.pet-option-preview[aria-hidden='true']")).toHaveLength(6);
  });

  it("frames its content in a labelled stage", () => {
    const root = render(<PetStage label="Preview" className="px-extra"><i /></PetStage>);
    const stage = root.querySelector("section")!;
    expect([stage.className, stage.getAttribute("aria-label"), stage.children.length]).toEqual(["adventure-pet-stage px-extra", "Preview", 1]);
  });
});
