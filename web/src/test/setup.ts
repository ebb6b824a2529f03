import { afterEach, beforeEach, vi } from "vitest";
import { setNativeIpc } from "../lib/bridge";
import { resetListenersForTests } from "../lib/core";
import { resetPetBehaviorStoreForTests } from "../stores/petBehaviorStore";
import { resetSettingsStoreForTests } from "../stores/settingsStore";
import { resetTimerStoreForTests } from "../stores/timerStore";
import { resetUpdateStoreForTests } from "../stores/updateStore";
import { installFakeCanvas } from "./fakeCanvas";
import { cleanupRendered } from "./render";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom has no canvas; pets paint into a recording context instead (tests in node have no DOM at all).
beforeEach(() => {
  if (typeof HTMLCanvasElement !== "undefined") installFakeCanvas();
});

afterEach(() => {
  cleanupRendered();
  setNativeIpc(null);
  resetListenersForTests();
  resetSettingsStoreForTests();
  resetTimerStoreForTests();
  resetPetBehaviorStoreForTests();
  resetUpdateStoreForTests();
  if (typeof localStorage !== "undefined") localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});
