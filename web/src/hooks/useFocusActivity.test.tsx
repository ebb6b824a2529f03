import { act } from "react";
import { setNativeIpc } from "../lib/bridge";
import { FakeIpc } from "../test/fakeIpc";
import { flush, renderHook } from "../test/render";
import { emptyActivity } from "../views/activity/activityModel";
import { useFocusActivity } from "./useFocusActivity";

const STREAK = { currentStreakDays: 2, longestStreakDays: 5 };
const STATISTICS = { totalFocusSeconds: 3000, todayFocusSeconds: 1500, todaySessions: 1, totalSessions: 2, currentStreakDays: 2, longestStreakDays: 5 };
const HEATMAP = [{ date: "2024-03-13", focusSeconds: 1500, sessionCount: 1 }];
const HOURLY = [{ hour: 9, focusSeconds: 1500, sessionCount: 1 }];

function core(): FakeIpc {
  const ipc = new FakeIpc("activity")
    .answer("focus_heatmap", HEATMAP)
    .answer("focus_hourly_summary", HOURLY)
    .answer("focus_streak", STREAK)
    .answer("focus_statistics", STATISTICS);
  setNativeIpc(ipc);
  return ipc;
}

describe("useFocusActivity", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2024, 2, 13, 10));
  });

  it.each([
    [84, "2023-12-21"],
    [14, "2024-02-29"],
  ])("over %d days asks for the four results from %s to today", async (days, start) => {
    const ipc = core();
    const { result } = renderHook(() => useFocusActivity(days));
    expect(result.current.isActivityLoading).toBe(true);
    await flush();
    expect(ipc.callsOf("focus_heatmap")).toEqual([{ startDate: start, endDate: "2024-03-13" }]);
    expect(ipc.callsOf("focus_hourly_summary")).toEqual([{ startDate: start, endDate: "2024-03-13" }]);
    expect(ipc.callsOf("focus_streak")).toEqual([{ today: "2024-03-13" }]);
    expect(ipc.callsOf("focus_statistics")).toEqual([{ today: "2024-03-13" }]);
    expect(result.current.activity).toEqual({ heatmap: HEATMAP, hourlySummary: HOURLY, streak: STREAK, statistics: STATISTICS });
    expect(result.current.isActivityLoading).toBe(false);
  });

  it.each([
    ["one command fails", (ipc: FakeIpc) => ipc.answer("focus_streak", () => { throw "Failed to query focus dates: locked"; })],
    ["an answer has the wrong shape", (ipc: FakeIpc) => ipc.answer("focus_heatmap", { date: "2024-03-13" })],
  ])("drops every result when %s", async (_name, spoil) => {
    const ipc = core();
    const { result } = renderHook(() => useFocusActivity(84));
    await flush();
    spoil(ipc);
    await act(() => result.current.loadActivity());
    expect(result.current.activity).toBe(emptyActivity);
    expect(result.current.isActivityLoading).toBe(false);
  });

  it("reads bad numbers inside an answer as zero", async () => {
    const ipc = core().answer("focus_statistics", { ...STATISTICS, totalSessions: "many", todaySessions: -3 });
    const { result } = renderHook(() => useFocusActivity(84));
    await flush();
    expect(ipc.calls).toHaveLength(4);
    expect(result.current.activity.statistics).toMatchObject({ totalSessions: 0, todaySessions: 0, totalFocusSeconds: 3000 });
  });

  it("loads again on every phase change until unmounted", async () => {
    const ipc = core();
    const { unmount } = renderHook(() => useFocusActivity(84));
    await flush();
    act(() => ipc.emit("timer:phase-changed", {}));
    await flush();
    expect(ipc.callsOf("focus_statistics")).toHaveLength(2);
    unmount();
    act(() => ipc.emit("timer:phase-changed", {}));
    await flush();
    expect(ipc.callsOf("focus_statistics")).toHaveLength(2);
  });

  it("the load that finishes last wins", async () => {
    const ipc = core().hold("focus_statistics");
    const { result } = renderHook(() => useFocusActivity(84));
    await flush();
    void result.current.loadActivity();
    await flush();
    ipc.release("focus_statistics", { ok: { ...STATISTICS, totalSessions: 7 } });
    await flush();
    ipc.release("focus_statistics", { ok: { ...STATISTICS, totalSessions: 3 } });
    await flush();
    expect(result.current.activity.statistics.totalSessions).toBe(3);
  });
});
