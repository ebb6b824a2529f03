import { act } from "react";
import * as spriteData from "../../components/pet/spriteData";
import { setNativeIpc } from "../../lib/bridge";
import { settingsStore } from "../../stores/settingsStore";
import { timerStore } from "../../stores/timerStore";
import { FakeIpc } from "../../test/fakeIpc";
import { flush, render } from "../../test/render";
import type { TimerSnapshot } from "../../types";
import { FocusCampPopover } from "./FocusCampPopover";
import { RouteProgress } from "./RouteProgress";

const FOCUS: TimerSnapshot = {
  phase: "focus",
  remainingSeconds: 375,
  totalSeconds: 1500,
  completedFocusSessions: 2,
  isRunning: true,
  isPaused: false,
};
const FINISHED: TimerSnapshot = { ...FOCUS, phase: "shortBreak", remainingSeconds: 300, totalSeconds: 300, completedFocusSessions: 3, isRunning: false };
const SKIPPED: TimerSnapshot = { ...FINISHED, completedFocusSessions: 2 };

function coreWith(snapshot: TimerSnapshot): FakeIpc {
  const ipc = new FakeIpc("popover")
    .answer("timer_get_state", snapshot)
    .answer("focus_heatmap", [])
    .answer("focus_hourly_summary", [])
    .answer("focus_streak", { currentStreakDays: 6, longestStreakDays: 9 })
    .answer("focus_statistics", {
      totalFocusSeconds: 90_000,
      todayFocusSeconds: 4500,
      todaySessions: 3,
      totalSessions: 60,
      currentStreakDays: 6,
      longestStreakDays: 9,
    });
  setNativeIpc(ipc);
  return ipc;
}

async function mount(snapshot: TimerSnapshot = FOCUS) {
  const ipc = coreWith(snapshot);
  const root = render(<FocusCampPopover />);
  await flush();
  const $ = (selector: string) => root.querySelector(selector)!;
  const state = () => $(".px-popover").getAttribute("data-camp-state");
  const button = (label: string) => [...root.querySelectorAll("button")].find((b) => b.textContent === label)!;
  return { ipc, root, $, state, button };
}

const tick = (ipc: FakeIpc, snapshot: TimerSnapshot) => act(() => ipc.emit("timer:tick", snapshot));
const drawnBehaviors = (draw: ReturnType<typeof vi.spyOn>) => draw.mock.calls.map((call: unknown[]) => call[2]);

describe("FocusCampPopover", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date", "requestAnimationFrame", "cancelAnimationFrame"] });
  });

  it("shows the running focus phase with its route, status row and links", async () => {
    const { $, root, state } = await mount();
    expect(state()).toBe("focus");
    expect($(".px-camp-timer").textContent).toBe("06:15");
    expect($(".px-camp-phase-note").textContent).toBe("FOCUS · SESSION 03");
    expect($(".px-camp-checkpoint").textContent).toBe("CHECKPOINT 3 / 4");
    expect(root.querySelectorAll(".adventure-progress-route-segment.is-filled")).toHaveLength(15);
    expect(($(".px-camp-pet") as HTMLElement).style.left).toBe("calc(75% - 2.25px)");
    expect([...root.querySelectorAll(".px-camp-status b")].map((b) => b.textContent)).toEqual(["3", "6D", "1H 15M"]);
    expect($(".px-btn-primary").textContent).toBe("PAUSE");
    expect(root.querySelector(".px-popover")?.getAttribute("data-pixel-theme")).toBe("tomato");
  });

  it("celebrates a finished focus phase for five seconds, the pet eating for the first 1.4", async () => {
    const draw = vi.spyOn(spriteData, "drawPetFrame");
    const { ipc, $, root, state } = await mount();
    tick(ipc, FINISHED);
    expect(state()).toBe("complete");
    expect($(".px-camp-phase-note").textContent).toBe("FOCUS COMPLETE · +1 SESSION");
    expect(root.querySelectorAll(".adventure-progress-route-segment.is-filled")).toHaveLength(20);
    expect(($(".px-camp-pet") as HTMLElement).style.left).toBe("calc(100% - 4.5px)");
    expect(drawnBehaviors(draw).at(-1)).toBe("eat");

    draw.mockClear();
    act(() => vi.advanceTimersByTime(1400));
    expect(state()).toBe("complete");
    expect(drawnBehaviors(draw).at(-1)).toBe("happy");

    act(() => vi.advanceTimersByTime(3600));
    expect(state()).toBe("rest");
    expect($(".px-camp-phase-note").textContent).toBe("SHORT BREAK · SESSION 03");
  });

  it.each([
    ["skipping a focus phase", SKIPPED],
    ["resetting", { ...FOCUS, phase: "idle", completedFocusSessions: 0, isRunning: false } as TimerSnapshot],
  ])("%s never celebrates", async (_name, next) => {
    const { ipc, state } = await mount();
    tick(ipc, next);
    expect(state()).not.toBe("complete");
  });

  it("the first snapshot seen never counts as a finish", async () => {
    const { state } = await mount(FINISHED);
    expect(state()).toBe("rest");
  });

  it("a timer button ends the celebration at once and its result replaces the timer fields", async () => {
    const { ipc, state, button } = await mount();
    tick(ipc, FINISHED);
    ipc.answer("timer_start", { ...FINISHED, isRunning: true });
    act(() => button("START").click());
    expect(state()).toBe("rest");
    await flush();
    expect(ipc.callsOf("timer_start")).toEqual([{}]);
    expect(timerStore.getState().isRunning).toBe(true);
    expect(button("PAUSE")).toBeDefined();
  });

  it("the footer links leave the celebration alone", async () => {
    const { ipc, state, button } = await mount();
    ipc.answer("activity_open", null).answer("settings_open", null);
    tick(ipc, FINISHED);
    act(() => button("ACTIVITY").click());
    act(() => button("LOADOUT").click());
    await flush();
    expect(state()).toBe("complete");
    expect(ipc.calls.map((c) => c.operation).filter((o) => o.endsWith("_open"))).toEqual(["activity_open", "settings_open"]);
  });

  it("a failed command changes nothing", async () => {
    const { ipc, button, state } = await mount();
    act(() => button("SKIP").click());
    await flush();
    expect(ipc.callsOf("timer_skip")).toHaveLength(1);
    expect(state()).toBe("focus");
    expect(timerStore.getState()).toMatchObject(FOCUS);
  });

  it.each([
    [{ ...FOCUS, isRunning: false, isPaused: true }, "paused", "RESUME"],
    [{ ...FINISHED, isPaused: true }, "paused", "RESUME"],
    [FINISHED, "rest", "START"],
  ] as const)("%o shows %s with %s", async (snapshot, campState, label) => {
    const { state, $ } = await mount(snapshot);
    expect(state()).toBe(campState);
    expect($(".px-btn-primary").textContent).toBe(label);
  });

  it("speaks Chinese and shows an unknown species as the tomato", async () => {
    const draw = vi.spyOn(spriteData, "drawPetFrame");
    settingsStore.setState({ language: "zh", petSpecies: "whitePup" as never });
    const { $, root } = await mount({ ...FOCUS, phase: "idle", isRunning: false, remainingSeconds: 6000, totalSeconds: 6000 });
    expect($(".px-camp-hud strong").textContent).toBe("新的旅程");
    expect($(".px-camp-phase-note").textContent).toBe("就绪 · 第 3 次");
    expect($(".px-camp-timer").textContent).toBe("100:00");
    expect([...root.querySelectorAll(".px-camp-status span")].map((s) => s.textContent)).toEqual(["今日", "连续", "专注"]);
    expect(draw.mock.calls.at(-1)?.[1]).toBe("tomato");
  });

  it("shows an empty status row when the history cannot be loaded", async () => {
    const ipc = new FakeIpc("popover").answer("timer_get_state", FOCUS);
    setNativeIpc(ipc);
    const root = render(<FocusCampPopover />);
    await flush();
    expect([...root.querySelectorAll(".px-camp-status b")].map((b) => b.textContent)).toEqual(["0", "0D", "0M"]);
  });

  it("reloads today's figures when a phase changes", async () => {
    const { ipc } = await mount();
    const loads = ipc.callsOf("focus_statistics").length;
    act(() => ipc.emit("timer:phase-changed", FINISHED));
    await flush();
    expect(ipc.callsOf("focus_statistics")).toHaveLength(loads + 1);
  });
});

describe("RouteProgress", () => {
  it.each([
    [0.974, 20, 19, 97],
    [0.75, 20, 15, 75],
    [1.5, 20, 20, 100],
    [0.5, 0, 1, 50],
    [0.5, 7.9, 4, 50],
  ])("progress %d over %d segments fills %d (aria %d)", (progress, segmentCount, filled, now) => {
    const root = render(<RouteProgress progress={progress} segmentCount={segmentCount} label="Route" />);
    const bar = root.querySelector("[role='progressbar']") as HTMLElement;
    expect(root.querySelectorAll(".is-filled")).toHaveLength(filled);
    expect(bar.getAttribute("aria-valuenow")).toBe(String(now));
    expect(bar.style.getPropertyValue("--route-segment-count")).toBe(String(Math.max(1, Math.floor(segmentCount))));
  });
});
