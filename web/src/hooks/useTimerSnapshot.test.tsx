import { act } from "react";
import { setNativeIpc } from "../lib/bridge";
import * as core from "../lib/core";
import { timerStore } from "../stores/timerStore";
import { FakeIpc } from "../test/fakeIpc";
import { flush, renderHook } from "../test/render";
import type { TimerSnapshot } from "../types";
import { useTimerSnapshot } from "./useTimerSnapshot";

const running: TimerSnapshot = {
  phase: "focus",
  remainingSeconds: 1200,
  totalSeconds: 1500,
  completedFocusSessions: 1,
  isRunning: true,
  isPaused: false,
};

describe("useTimerSnapshot", () => {
  it("subscribes to ticks before it reads the state", async () => {
    const ipc = new FakeIpc("popover").hold("timer_get_state");
    setNativeIpc(ipc);
    const listen = vi.spyOn(core, "listen");
    const { result } = renderHook(() => useTimerSnapshot());
    await flush();
    expect(listen).toHaveBeenCalledWith("timer:tick", expect.any(Function));
    expect(ipc.heldCount("timer_get_state")).toBe(1);
    expect(result.current).toBe(false);

    // A tick between the subscription and the read's answer is not lost.
    act(() => ipc.emit("timer:tick", { ...running, remainingSeconds: 1199 }));
    expect(result.current).toBe(true);
    expect(timerStore.getState().remainingSeconds).toBe(1199);

    ipc.release("timer_get_state", { ok: running });
    await flush();
    expect(timerStore.getState()).toMatchObject(running);
  });

  it("a failed read leaves the store as it was but counts as arrival", async () => {
    setNativeIpc(new FakeIpc("popover").answer("timer_get_state", () => {
      throw "Timer state is unavailable";
    }));
    const before = timerStore.getState();
    const { result } = renderHook(() => useTimerSnapshot());
    await flush();
    expect(result.current).toBe(true);
    expect(timerStore.getState()).toBe(before);
  });

  it("still reads the state when subscribing fails", async () => {
    setNativeIpc(new FakeIpc("popover").answer("timer_get_state", running));
    vi.spyOn(core, "listen").mockRejectedValue(new Error("events unavailable"));
    const { result } = renderHook(() => useTimerSnapshot());
    await flush();
    expect(result.current).toBe(true);
    expect(timerStore.getState().remainingSeconds).toBe(1200);
  });

  it("ignores ticks after unmounting", async () => {
    const ipc = new FakeIpc("popover").answer("timer_get_state", running);
    setNativeIpc(ipc);
    const { unmount } = renderHook(() => useTimerSnapshot());
    await flush();
    unmount();
    ipc.emit("timer:tick", { ...running, remainingSeconds: 5 });
    expect(timerStore.getState().remainingSeconds).toBe(1200);
  });
});
