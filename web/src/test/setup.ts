import { afterEach, vi } from "vitest";
import { setNativeIpc } from "../lib/bridge";
import { resetListenersForTests } from "../lib/core";
import { resetPetBehaviorStoreForTests } from "../stores/petBehaviorStore";
import { resetSettingsStoreForTests } from "../stores/settingsStore";
import { resetTimerStoreForTests } from "../stores/timerStore";
import { cleanupRendered } from "./render";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  cleanupRendered();
  setNativeIpc(null);
  resetListenersForTests();
  resetSettingsStoreForTests();
  resetTimerStoreForTests();
  resetPetBehaviorStoreForTests();
  vi.useRealTimers();
  vi.restoreAllMocks();
});
