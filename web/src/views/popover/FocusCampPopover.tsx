import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { PetPreview } from "../../components/pet/PetPreview";
import { useAppIdle } from "../../hooks/useAppIdle";
import { useFocusActivity } from "../../hooks/useFocusActivity";
import { useTimerSnapshot } from "../../hooks/useTimerSnapshot";
import { invoke } from "../../lib/core";
import { resolveLanguage, textsFor } from "../../i18n/translations";
import { petBehaviorFor } from "../../stores/petBehavior";
import { useSettingsStore } from "../../stores/settingsStore";
import { timerStore, useTimerStore } from "../../stores/timerStore";
import { isPetSpecies, type TimerSnapshot } from "../../types";
import { formatFocusDuration } from "../activity/focusFormat";
import {
  campPetLeft,
  campTextsFor,
  campViewFor,
  completionRecordFor,
  COMPLETION_WINDOW_MS,
  EATING_MS,
  formatTimerText,
  phaseNoteFor,
  primaryActionFor,
  type CompletionRecord,
} from "./campModel";
import { RouteProgress } from "./RouteProgress";

function useSnapshot(): TimerSnapshot {
  const phase = useTimerStore((s) => s.phase);
  const remainingSeconds = useTimerStore((s) => s.remainingSeconds);
  const totalSeconds = useTimerStore((s) => s.totalSeconds);
  const completedFocusSessions = useTimerStore((s) => s.completedFocusSessions);
  const isRunning = useTimerStore((s) => s.isRunning);
  const isPaused = useTimerStore((s) => s.isPaused);
  return { phase, remainingSeconds, totalSeconds, completedFocusSessions, isRunning, isPaused };
}

/**
 * The short celebration after a focus phase runs out: a completion record for 5 s and eating for 1.4 s. The
 * first snapshot seen never counts, as there is nothing to compare it with.
 */
function useCelebration(snapshot: TimerSnapshot) {
  const previous = useRef<TimerSnapshot | null>(null);
  const [record, setRecord] = useState<CompletionRecord | null>(null);
  // The time eating started; a new value restarts its delay even while the pet is still eating.
  const [eatingSince, setEatingSince] = useState<number | null>(null);
  const { phase, remainingSeconds, totalSeconds, completedFocusSessions, isRunning, isPaused } = snapshot;

  // Before paint, so a finished phase never shows a frame of the break with the pet back at the start.
  useLayoutEffect(() => {
    const current = { phase, remainingSeconds, totalSeconds, completedFocusSessions, isRunning, isPaused };
    const last = previous.current;
    previous.current = current;
    if (!last) return;
    const now = Date.now();
    const finished = completionRecordFor(last, current, now);
    if (finished) {
      setRecord(finished);
      setEatingSince(now);
    }
  }, [phase, remainingSeconds, totalSeconds, completedFocusSessions, isRunning, isPaused]);

  useEffect(() => {
    if (!record) return;
    const timer = window.setTimeout(() => setRecord(null), COMPLETION_WINDOW_MS);
    return () => window.clearTimeout(timer);
  }, [record]);

  useEffect(() => {
    if (eatingSince === null) return;
    const timer = window.setTimeout(() => setEatingSince(null), EATING_MS);
    return () => window.clearTimeout(timer);
  }, [eatingSince]);

  const end = useCallback(() => {
    setRecord(null);
    setEatingSince(null);
  }, []);

  return { record, eating: eatingSince !== null, end };
}

export function FocusCampPopover() {
  useTimerSnapshot();
  const pixelTheme = useSettingsStore((s) => s.pixelTheme);
  const language = useSettingsStore((s) => s.language);
  const storedSpecies = useSettingsStore((s) => s.petSpecies);
  const species = isPetSpecies(storedSpecies) ? storedSpecies : "tomato";
  const snapshot = useSnapshot();
  const { activity } = useFocusActivity(14);
  const isAppIdle = useAppIdle();
  const celebration = useCelebration(snapshot);
  const texts = textsFor(language);

  const view = campViewFor(snapshot, celebration.record, Date.now());
  const shownProgress = view.state === "complete" ? 1 : view.progress;
  const campTexts = campTextsFor(texts, view);
  const todaySessions = activity.statistics.todaySessions;
  const primary = primaryActionFor(snapshot);
  const petBehavior = celebration.eating
    ? "eat"
    : petBehaviorFor({
        phase: snapshot.phase,
        isRunning: snapshot.isRunning,
        isPaused: snapshot.isPaused,
        completedFocusSessions: snapshot.completedFocusSessions,
        isAppIdle,
      });

  const sendTimerCommand = (command: string) => {
    // Any timer button ends the celebration at once.
    celebration.end();
    invoke<TimerSnapshot>(command).then(
      (result) => timerStore.getState().setSnapshot(result),
      () => undefined,
    );
  };
  const openWindow = (command: "activity_open" | "settings_open") => {
    invoke(command).catch(() => undefined);
  };

  return (
    <section
      className="px-popover px-focus-camp adventure-surface"
      aria-label={texts.timerAriaLabel}
      data-camp-state={view.state}
      data-pixel-theme={pixelTheme}
      lang={resolveLanguage(language)}
    >
      <header className="px-camp-hud">
        <div>
          <strong>{campTexts.title}</strong>
          <span>{campTexts.subtitle}</span>
        </div>
        <span className="px-camp-checkpoint">{campTexts.checkpoint}</span>
      </header>

      <section className="px-camp-scene">
        <div className="px-camp-timer-panel">
          <div className="px-camp-timer-row">
            <span className="px-camp-phase-note">{phaseNoteFor(texts, view.state, snapshot.phase, todaySessions)}</span>
            <div className="px-camp-timer">{formatTimerText(snapshot.remainingSeconds)}</div>
          </div>
          <div className="px-camp-route">
            <RouteProgress progress={shownProgress} label={texts.campRoute} />
            <div className="px-camp-pet" style={{ left: campPetLeft(shownProgress) }}>
              <PetPreview species={species} behavior={petBehavior} animated bob />
            </div>
          </div>
          <p className="px-camp-message">{campTexts.message}</p>
        </div>
      </section>

      <div className="px-controls px-camp-controls">
        <button type="button" className="px-btn px-btn-primary" onClick={() => sendTimerCommand(primary.command)}>
          {texts[primary.label]}
        </button>
        <button type="button" className="px-btn" onClick={() => sendTimerCommand("timer_skip")}>
          {texts.skip}
        </button>
        <button type="button" className="px-btn" onClick={() => sendTimerCommand("timer_reset")}>
          {texts.reset}
        </button>
      </div>

      <section className="px-camp-status" aria-label={texts.campStatus}>
        <div>
          <span>{texts.today}</span>
          <b>{todaySessions}</b>
        </div>
        <div>
          <span>{texts.streak}</span>
          <b>{`${activity.streak.currentStreakDays}${texts.daySuffix}`}</b>
        </div>
        <div>
          <span>{texts.focus}</span>
          <b>{formatFocusDuration(activity.statistics.todayFocusSeconds)}</b>
        </div>
      </section>

      <footer className="px-footer px-camp-footer">
        <button type="button" className="px-footer-link" onClick={() => openWindow("activity_open")}>
          <span className="px-camp-link-content">
            <span>{texts.activityMapLink}</span>
          </span>
        </button>
        <button type="button" className="px-footer-link" onClick={() => openWindow("settings_open")}>
          <span className="px-camp-link-content">
            <span>{texts.loadoutLink}</span>
          </span>
        </button>
      </footer>
    </section>
  );
}
