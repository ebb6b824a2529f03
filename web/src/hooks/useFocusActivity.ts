import { useCallback, useEffect, useState } from "react";
import { invoke } from "../lib/core";
import { subscribeEvent } from "../lib/subscription";
import type { FocusStatistics, HeatmapDay, HourlySummary, StreakSummary } from "../types";
import { emptyActivity, type ActivityData } from "../views/activity/activityModel";
import { dateDaysAgo } from "../views/activity/focusFormat";

export interface FocusActivity {
  activity: ActivityData;
  isActivityLoading: boolean;
  loadActivity(): Promise<void>;
}

const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0);
const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

// An answer of the wrong shape would break every figure; it is treated like a failed load.
function activityFrom(heatmap: unknown, hourly: unknown, streak: unknown, statistics: unknown): ActivityData {
  if (!Array.isArray(heatmap) || !Array.isArray(hourly) || !isObject(streak) || !isObject(statistics)) {
    throw new Error("Malformed focus history");
  }
  return {
    heatmap: heatmap
      .filter((d): d is Record<string, unknown> => isObject(d) && typeof d.date === "string")
      .map((d) => ({ date: d.date as string, focusSeconds: count(d.focusSeconds), sessionCount: count(d.sessionCount) })),
    hourlySummary: hourly
      .filter((h): h is Record<string, unknown> => isObject(h) && Number.isInteger(h.hour))
      .map((h) => ({ hour: h.hour as number, focusSeconds: count(h.focusSeconds), sessionCount: count(h.sessionCount) })),
    streak: { currentStreakDays: count(streak.currentStreakDays), longestStreakDays: count(streak.longestStreakDays) },
    statistics: {
      totalFocusSeconds: count(statistics.totalFocusSeconds),
      todayFocusSeconds: count(statistics.todayFocusSeconds),
      todaySessions: count(statistics.todaySessions),
      totalSessions: count(statistics.totalSessions),
      currentStreakDays: count(statistics.currentStreakDays),
      longestStreakDays: count(statistics.longestStreakDays),
    },
  };
}

/**
 * The focus history of the last `days` days (today included), loaded on mount and after every phase change.
 * Loads may overlap; the one that finishes last wins. Any failure shows the empty history.
 */
export function useFocusActivity(days: number): FocusActivity {
  const [activity, setActivity] = useState<ActivityData>(emptyActivity);
  const [isActivityLoading, setLoading] = useState(true);

  const loadActivity = useCallback(async () => {
    const today = dateDaysAgo(0);
    const range = { startDate: dateDaysAgo(days - 1), endDate: today };
    setLoading(true);
    try {
      const [heatmap, hourly, streak, statistics] = await Promise.all([
        invoke<HeatmapDay[]>("focus_heatmap", range),
        invoke<HourlySummary[]>("focus_hourly_summary", range),
        invoke<StreakSummary>("focus_streak", { today }),
        invoke<FocusStatistics>("focus_statistics", { today }),
      ]);
      setActivity(activityFrom(heatmap, hourly, streak, statistics));
    } catch {
      setActivity(emptyActivity);
    } finally {
      setLoading(false);
    }
  }, [days]);

  useEffect(() => {
    void loadActivity();
    return subscribeEvent("timer:phase-changed", () => void loadActivity());
  }, [loadActivity]);

  return { activity, isActivityLoading, loadActivity };
}
