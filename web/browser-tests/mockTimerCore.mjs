// Runs in the page after the harness's mock bridge: a small timer that answers the five timer commands and
// broadcasts ticks, the window commands, and the four focus-history commands over a year of sample records.
export function installViewsCore({ snapshot, history = "year", today = null }) {
  const ipc = window.__TINDREL_IPC__;
  const base = ipc.request.bind(ipc);
  const state = { ...snapshot };
  const windowCalls = [];

  const pad = (n) => String(n).padStart(2, "0");
  const dateText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const now = today ? new Date(`${today}T12:00:00`) : new Date();

  // A fixed, varied year: weekday rhythm, a few quiet days, a long current streak.
  const days = new Map();
  for (let k = 0; k < 366; k++) {
    const d = new Date(now);
    d.setDate(d.getDate() - k);
    const wave = (k * 37 + (k % 7) * 53) % 11;
    const quiet = k > 12 && (k % 9 === 4 || wave === 0);
    const sessions = k === 0 ? 3 : quiet ? 0 : 1 + (wave % 5);
    days.set(dateText(d), { date: dateText(d), focusSeconds: sessions * (1500 - (k % 3) * 60), sessionCount: sessions });
  }
  let current = 0;
  for (let k = 0; days.get(dateText(new Date(now.getTime() - k * 86400000)))?.sessionCount > 0; k++) current++;
  const totalSessions = [...days.values()].reduce((s, d) => s + d.sessionCount, 0);
  const totalFocusSeconds = [...days.values()].reduce((s, d) => s + d.focusSeconds, 0);
  const hourWeights = { 7: 3, 8: 9, 9: 14, 10: 11, 11: 6, 13: 7, 14: 14, 15: 10, 16: 8, 17: 4, 20: 5, 21: 3, 22: 1 };

  const history84 = (args) => {
    const out = [];
    const d = new Date(`${args.startDate}T12:00:00`);
    const end = new Date(`${args.endDate}T12:00:00`);
    for (; d <= end; d.setDate(d.getDate() + 1)) out.push(days.get(dateText(d)) ?? { date: dateText(d), focusSeconds: 0, sessionCount: 0 });
    return out;
  };
  const todayEntry = days.get(dateText(now));

  const answers = {
    timer_get_state: () => state,
    timer_start: () => {
      if (state.phase === "idle") Object.assign(state, { phase: "focus", remainingSeconds: 1500, totalSeconds: 1500 });
      Object.assign(state, { isRunning: true, isPaused: false });
      return tick();
    },
    timer_pause: () => (Object.assign(state, { isRunning: false, isPaused: true }), tick()),
    timer_resume: () => (Object.assign(state, { isRunning: true, isPaused: false }), tick()),
    timer_skip: () => {
      const toBreak = state.phase === "focus";
      Object.assign(state, toBreak
        ? { phase: "shortBreak", remainingSeconds: 300, totalSeconds: 300 }
        : { phase: "focus", remainingSeconds: 1500, totalSeconds: 1500 }, { isRunning: false, isPaused: false });
      return tick();
    },
    timer_reset: () => (Object.assign(state, { phase: "idle", remainingSeconds: 1500, totalSeconds: 1500, completedFocusSessions: 0, isRunning: false, isPaused: false }), tick()),
    activity_open: () => (windowCalls.push("activity_open"), null),
    settings_open: () => (windowCalls.push("settings_open"), null),
    activity_hide: () => (windowCalls.push("activity_hide"), null),
  };
  if (history === "year") {
    Object.assign(answers, {
      focus_heatmap: history84,
      focus_hourly_summary: () =>
        Array.from({ length: 24 }, (_, hour) => ({ hour, focusSeconds: (hourWeights[hour] ?? 0) * 1440, sessionCount: hourWeights[hour] ?? 0 })),
      focus_streak: () => ({ currentStreakDays: current, longestStreakDays: Math.max(current, 34) }),
      focus_statistics: () => ({
        totalFocusSeconds,
        todayFocusSeconds: todayEntry?.focusSeconds ?? 0,
        todaySessions: todayEntry?.sessionCount ?? 0,
        totalSessions,
        currentStreakDays: current,
        longestStreakDays: Math.max(current, 34),
      }),
    });
  }

  function tick() {
    window.__mockCore.emit("timer:tick", state);
    return { ...state };
  }

  ipc.request = (operation, argsJson) => {
    const answer = answers[operation];
    if (!answer) return base(operation, argsJson);
    try {
      return Promise.resolve(JSON.stringify(answer(JSON.parse(argsJson))));
    } catch (error) {
      return Promise.reject(String(error));
    }
  };
  window.__viewsCore = {
    state,
    windowCalls,
    /** Puts a snapshot into the timer and broadcasts it, as the timer worker does. */
    set(fields, event = "timer:tick") {
      Object.assign(state, fields);
      window.__mockCore.emit(event, state);
    },
  };
}

// A focus phase a quarter through, and the camp states of the popover: before the first phase, focusing,
// paused and resting.
export const FOCUS = { phase: "focus", remainingSeconds: 375, totalSeconds: 1500, completedFocusSessions: 2, isRunning: true, isPaused: false };
export const CAMPS = {
  idle: { phase: "idle", remainingSeconds: 1500, totalSeconds: 1500, completedFocusSessions: 0, isRunning: false, isPaused: false },
  focus: FOCUS,
  paused: { ...FOCUS, isRunning: false, isPaused: true },
  rest: { ...FOCUS, phase: "longBreak", remainingSeconds: 900, totalSeconds: 900, isRunning: false },
};
