import { createUpdateController, RETRY_MINIMUM_MS } from "./updateController";
import type { UpdaterAdapter } from "./updaterAdapter";
import type { AvailableUpdate, UpdateProgress } from "./updateTypes";

const UPDATE: AvailableUpdate = { currentVersion: "0.3.3", version: "0.4.0", date: null, notes: null, installable: true };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** An adapter whose every call waits until the test settles it. */
function heldAdapter() {
  const checks: ReturnType<typeof deferred<AvailableUpdate | null>>[] = [];
  const downloads: { done: ReturnType<typeof deferred<void>>; progress: (p: UpdateProgress) => void }[] = [];
  const restarts: ReturnType<typeof deferred<void>>[] = [];
  const adapter: UpdaterAdapter = {
    getCurrentVersion: vi.fn(async () => "0.3.3"),
    checkForUpdate: vi.fn(() => {
      const d = deferred<AvailableUpdate | null>();
      checks.push(d);
      return d.promise;
    }),
    downloadAndInstall: vi.fn((progress) => {
      const done = deferred<void>();
      downloads.push({ done, progress });
      return done.promise;
    }),
    restart: vi.fn(() => {
      const d = deferred<void>();
      restarts.push(d);
      return d.promise;
    }),
  };
  return { adapter, checks, downloads, restarts };
}

async function availableController(update: AvailableUpdate = UPDATE) {
  const held = heldAdapter();
  const controller = createUpdateController(held.adapter);
  const checking = controller.checkNow();
  held.checks[0].resolve(update);
  await checking;
  return { ...held, controller };
}

describe("createUpdateController", () => {
  it("runs one check at a time: a second caller waits for the same check", async () => {
    const { adapter, checks } = heldAdapter();
    const controller = createUpdateController(adapter);
    const first = controller.checkAutomatically();
    const second = controller.checkNow();
    expect(adapter.checkForUpdate).toHaveBeenCalledOnce();
    expect(controller.getState().status).toBe("checking");
    checks[0].resolve(UPDATE);
    await Promise.all([first, second]);
    // The first caller's mode decides: an automatic check asks for no prompt.
    expect(controller.getState()).toMatchObject({ status: "available", availableUpdate: UPDATE, prompt: null });
    const again = controller.checkNow();
    expect(adapter.checkForUpdate).toHaveBeenCalledTimes(2);
    checks[1].resolve(null);
    await again;
  });

  it("no update, a failure that keeps the known update, and a check with prompt", async () => {
    const { controller, checks } = await availableController();
    expect(controller.getState().prompt).toBe("available");
    const failing = controller.checkNow();
    checks[1].reject({ operation: "check", cause: "dns error" });
    await failing;
    expect(controller.getState()).toMatchObject({
      status: "error",
      availableUpdate: UPDATE,
      error: { kind: "network", retryAction: "check" },
    });
    const empty = controller.checkNow();
    checks[2].resolve(null);
    await empty;
    expect(controller.getState()).toMatchObject({ status: "upToDate", availableUpdate: null, error: null, prompt: null });
  });

  it("downloads only from available, reports progress, and blocks checks while it runs", async () => {
    const { controller, adapter, downloads } = await availableController();
    const first = controller.downloadAndInstall();
    const second = controller.downloadAndInstall();
    expect(adapter.downloadAndInstall).toHaveBeenCalledOnce();
    expect(controller.getState()).toMatchObject({ status: "downloading", prompt: null, progress: { downloadedBytes: 0, totalBytes: null, percent: null } });
    await controller.checkNow();
    expect(adapter.checkForUpdate).toHaveBeenCalledOnce();
    downloads[0].progress({ downloadedBytes: 500, totalBytes: 1000, percent: 50 });
    expect(controller.getState().progress?.percent).toBe(50);
    downloads[0].done.resolve();
    await Promise.all([first, second]);
    expect(controller.getState()).toMatchObject({ status: "readyToRestart", prompt: "restart" });
    await controller.downloadAndInstall();
    expect(adapter.downloadAndInstall).toHaveBeenCalledOnce();
  });

  it("never downloads an update that this copy cannot install", async () => {
    const { controller, adapter } = await availableController({ ...UPDATE, installable: false });
    await controller.downloadAndInstall();
    expect(adapter.downloadAndInstall).not.toHaveBeenCalled();
    expect(controller.getState()).toMatchObject({ status: "available", prompt: "available" });
  });

  it("a download failure is classified by its operation and cause; TRY AGAIN checks again", async () => {
    const { controller, adapter, downloads, checks } = await availableController();
    const downloading = controller.downloadAndInstall();
    downloads[0].done.reject({ operation: "download", cause: "stream ended early" });
    await downloading;
    expect(controller.getState()).toMatchObject({ status: "error", error: { kind: "download", retryAction: "check" } });
    void controller.retry();
    expect(adapter.checkForUpdate).toHaveBeenCalledTimes(2);
    checks[1].resolve(UPDATE);
  });

  it("a retried check shows CHECKING for at least its minimum, even when the answer comes at once", async () => {
    const { adapter, checks } = heldAdapter();
    const waits: number[] = [];
    let elapse!: () => void;
    const controller = createUpdateController(adapter, {
      wait: (ms) => {
        waits.push(ms);
        return new Promise((done) => (elapse = done));
      },
    });
    const failing = controller.checkNow();
    checks[0].reject({ operation: "check", cause: "dns error" });
    await failing;
    expect(waits).toEqual([]);
    const retried = controller.retry();
    checks[1].reject({ operation: "check", cause: "dns error" });
    await new Promise((done) => setTimeout(done, 0));
    expect(waits).toEqual([RETRY_MINIMUM_MS]);
    expect(controller.getState().status).toBe("checking");
    elapse();
    await retried;
    expect(controller.getState()).toMatchObject({ status: "error", error: { kind: "network" } });
  });

  it("restarts from readyToRestart or after a failed restart, one at a time", async () => {
    const { controller, adapter, downloads, restarts } = await availableController();
    await controller.restart();
    expect(adapter.restart).not.toHaveBeenCalled();
    const downloading = controller.downloadAndInstall();
    downloads[0].done.resolve();
    await downloading;
    const first = controller.restart();
    void controller.restart();
    expect(adapter.restart).toHaveBeenCalledOnce();
    expect(controller.getState()).toMatchObject({ status: "relaunching", prompt: null });
    restarts[0].reject({ operation: "restart", cause: "exec format error" });
    await first;
    expect(controller.getState()).toMatchObject({ status: "error", error: { kind: "restart", retryAction: "restart" } });
    void controller.retry();
    expect(adapter.restart).toHaveBeenCalledTimes(2);
    expect(adapter.checkForUpdate).toHaveBeenCalledOnce();
  });

  it("shows and dismisses the prompt by status, telling subscribers each change", async () => {
    const { controller } = await availableController();
    const seen: (string | null)[] = [];
    controller.subscribe((state) => seen.push(state.prompt));
    controller.dismissPrompt();
    controller.showPrompt();
    expect(seen).toEqual([null, "available"]);
  });

  it("loads the current version; a failure keeps the dash", async () => {
    const { adapter } = heldAdapter();
    const controller = createUpdateController(adapter);
    vi.mocked(adapter.getCurrentVersion).mockRejectedValueOnce(new Error("no"));
    await controller.loadCurrentVersion();
    expect(controller.getState().currentVersion).toBe("\u2014");
    await controller.loadCurrentVersion();
    expect(controller.getState().currentVersion).toBe("0.3.3");
  });
});
