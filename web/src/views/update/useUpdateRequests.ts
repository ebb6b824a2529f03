// The update window's requests: takes each request the core recorded, starts it once the settings and the
// timer are known, tells every window what was found, and shows or hides the window by the result. An update
// that an automatic check finds during a focus phase is held back until the phase is over.
import { useCallback, useEffect, useRef, useState } from "react";
import { emit, invoke } from "../../lib/core";
import { subscribeEvent } from "../../lib/subscription";
import { updateStore, useUpdateStore } from "../../stores/updateStore";
import type { TimerPhase } from "../../types";
import { writeLastAutomaticCheckAt } from "./lastAutomaticCheck";
import type { UpdateCheckMode } from "./updateTypes";

const ignore = () => undefined;
const showWindow = () => void invoke("update_show").catch(ignore);
const hideWindow = () => void invoke("update_hide").catch(ignore);

const isMode = (value: unknown): value is UpdateCheckMode => value === "manual" || value === "automatic";

export interface UpdateRequestInputs {
  hasLoadedSettings: boolean;
  snapshotArrived: boolean;
  phase: TimerPhase;
}

/** Returns the window's close: set dismissed and hide (a running check or download goes on). */
export function useUpdateRequests({ hasLoadedSettings, snapshotArrived, phase }: UpdateRequestInputs): () => void {
  const pending = useRef<UpdateCheckMode | null>(null);
  const running = useRef<UpdateCheckMode | null>(null);
  const dismissed = useRef(false);
  const deferred = useRef(false);
  const currentPhase = useRef(phase);
  const [requestCounter, setRequestCounter] = useState(0);
  const status = useUpdateStore((s) => s.status);

  useEffect(() => {
    currentPhase.current = phase;
  }, [phase]);

  const close = useCallback(() => {
    dismissed.current = true;
    hideWindow();
  }, []);

  useEffect(() => {
    const takeUpdateRequest = async () => {
      let mode: unknown;
      try {
        mode = await invoke<unknown>("update_take_request");
      } catch {
        hideWindow();
        return;
      }
      if (!isMode(mode)) return;
      if (running.current) {
        // The running automatic check's result is then shown as a manual one.
        if (running.current === "automatic" && mode === "manual") {
          running.current = "manual";
          dismissed.current = false;
          showWindow();
        }
        return;
      }
      if (!(pending.current === "manual" && mode === "automatic")) pending.current = mode;
      if (mode === "manual") {
        dismissed.current = false;
        showWindow();
      }
      setRequestCounter((count) => count + 1);
    };
    const take = () => void takeUpdateRequest();
    // Also once when listening starts: a request may have been made while this page was loading.
    const stopChecks = subscribeEvent("update:check", take, { onGranted: take, onFailed: take });
    const stopDismissed = subscribeEvent("update:dismissed", close);
    return () => {
      stopChecks();
      stopDismissed();
    };
  }, [close]);

  useEffect(() => {
    const mode = pending.current;
    if (!mode || !hasLoadedSettings || !snapshotArrived) return;
    const store = updateStore.getState();
    if (status === "available" || status === "readyToRestart") {
      // No new check while an update is known: show it again.
      pending.current = null;
      store.showPrompt();
      showWindow();
      return;
    }
    if (status === "checking" || status === "downloading" || status === "relaunching") return;
    pending.current = null;
    running.current = mode;
    dismissed.current = false;
    const check = mode === "manual" ? store.checkNow() : store.checkAutomatically();
    void check.then(() => finishUpdateCheck(mode));

    function finishUpdateCheck(startedAs: UpdateCheckMode) {
      const result = updateStore.getState();
      const found = result.status === "available" ? result.availableUpdate : null;
      void emit("update:availability", found).catch(ignore);
      if (startedAs === "automatic") writeLastAutomaticCheckAt(Date.now());
      const request = running.current ?? startedAs;
      running.current = null;
      if (dismissed.current) return;
      if (result.status !== "available") {
        if (request === "automatic") hideWindow();
        else showWindow();
        return;
      }
      if (request === "automatic" && currentPhase.current === "focus") {
        deferred.current = true;
        return;
      }
      result.showPrompt();
      showWindow();
    }
  }, [requestCounter, hasLoadedSettings, snapshotArrived, status]);

  useEffect(() => {
    if (deferred.current && phase !== "focus" && status === "available") {
      deferred.current = false;
      updateStore.getState().showPrompt();
      showWindow();
    }
  }, [phase, status]);

  return close;
}
