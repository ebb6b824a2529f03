// The update state machine: at most one check, one download and one restart at a time; a second request of
// the same kind waits for the running one.
import { classifyUpdateError } from "./classifyUpdateError";
import type { UpdaterAdapter } from "./updaterAdapter";
import type { UpdateOperation, UpdateState } from "./updateTypes";

export const initialUpdateState: Readonly<UpdateState> = Object.freeze({
  status: "idle",
  currentVersion: "\u2014",
  availableUpdate: null,
  progress: null,
  error: null,
  prompt: null,
});

export interface UpdateController {
  getState(): UpdateState;
  subscribe(listener: (state: UpdateState) => void): () => void;
  loadCurrentVersion(): Promise<void>;
  checkNow(): Promise<void>;
  checkAutomatically(): Promise<void>;
  downloadAndInstall(): Promise<void>;
  restart(): Promise<void>;
  retry(): Promise<void>;
  dismissPrompt(): void;
  showPrompt(): void;
}

/** How long a retried check shows that it is working at least: a failure that comes back at once would only flash. */
export const RETRY_MINIMUM_MS = 900;

export interface UpdateControllerOptions {
  /** Waits the given time; a test may answer at once. */
  wait?(ms: number): Promise<void>;
}

const field = (value: unknown, key: string): unknown =>
  typeof value === "object" && value !== null && key in value ? (value as Record<string, unknown>)[key] : undefined;

export function createUpdateController(
  adapter: UpdaterAdapter,
  { wait = (ms) => new Promise((done) => setTimeout(done, ms)) }: UpdateControllerOptions = {},
): UpdateController {
  let state: UpdateState = { ...initialUpdateState };
  const listeners = new Set<(state: UpdateState) => void>();
  let checking: Promise<void> | null = null;
  let downloading: Promise<void> | null = null;
  let restarting: Promise<void> | null = null;

  const set = (changes: Partial<UpdateState>) => {
    state = { ...state, ...changes };
    for (const listener of [...listeners]) listener(state);
  };

  // Keeps the running operation until it settles, so a second caller gets the same completion.
  const single = (work: () => Promise<void>, keep: (running: Promise<void> | null) => void, current: () => Promise<void> | null) => {
    const running = work();
    keep(running);
    void running.finally(() => {
      if (current() === running) keep(null);
    });
    return running;
  };

  const check = (withPrompt: boolean, minimumMs = 0): Promise<void> => {
    if (checking) return checking;
    if (downloading || restarting) return Promise.resolve();
    set({ status: "checking", error: null, progress: null, prompt: null });
    return single(
      async () => {
        const shown = minimumMs > 0 ? wait(minimumMs) : Promise.resolve();
        try {
          const update = await adapter.checkForUpdate();
          await shown;
          if (!update) {
            set({ status: "upToDate", availableUpdate: null });
          } else {
            set({
              status: "available",
              currentVersion: update.currentVersion,
              availableUpdate: update,
              prompt: withPrompt ? "available" : null,
            });
          }
        } catch (failure) {
          await shown;
          set({ status: "error", error: classifyUpdateError("check", failure) });
        }
      },
      (running) => (checking = running),
      () => checking,
    );
  };

  const controller: UpdateController = {
    getState: () => state,

    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    async loadCurrentVersion() {
      try {
        set({ currentVersion: await adapter.getCurrentVersion() });
      } catch {
        // The dash stays until a check reports the version.
      }
    },

    checkNow: () => check(true),
    checkAutomatically: () => check(false),

    downloadAndInstall() {
      if (downloading) return downloading;
      if (!state.availableUpdate?.installable || state.status !== "available") return Promise.resolve();
      set({ status: "downloading", error: null, prompt: null, progress: { downloadedBytes: 0, totalBytes: null, percent: null } });
      return single(
        async () => {
          try {
            await adapter.downloadAndInstall((progress) => set({ progress }));
            set({ status: "readyToRestart", prompt: "restart" });
          } catch (failure) {
            const operation = field(failure, "operation");
            const cause = field(failure, "cause");
            set({
              status: "error",
              error: classifyUpdateError(
                typeof operation === "string" ? (operation as UpdateOperation) : "download",
                cause !== undefined ? cause : failure,
              ),
            });
          }
        },
        (running) => (downloading = running),
        () => downloading,
      );
    },

    restart() {
      if (restarting) return restarting;
      if (state.status !== "readyToRestart" && state.error?.retryAction !== "restart") return Promise.resolve();
      set({ status: "relaunching", error: null, prompt: null });
      return single(
        async () => {
          try {
            // On success the process is replaced and this page ends.
            await adapter.restart();
          } catch (failure) {
            set({ status: "error", error: classifyUpdateError("restart", failure) });
          }
        },
        (running) => (restarting = running),
        () => restarting,
      );
    },

    retry() {
      return state.error?.retryAction === "restart" ? controller.restart() : check(true, RETRY_MINIMUM_MS);
    },

    dismissPrompt() {
      set({ prompt: null });
    },

    showPrompt() {
      if (state.status === "available") set({ prompt: "available" });
      else if (state.status === "readyToRestart") set({ prompt: "restart" });
    },
  };
  return controller;
}
