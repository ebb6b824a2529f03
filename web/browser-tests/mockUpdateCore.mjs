// Runs in the page after the harness's mock bridge: the update commands as the core answers them (caller
// checks, the pending request, the window's visibility and title), the updater and restart operations with
// scripted outcomes that a test can hold and release, and the settings window's system operations. It counts
// how often each operation has answered.
// `notifications.error` fails the status query with that text (a test may change `core.notifications` later);
// `updateHost` false is a build without an update host.
export function installUpdateCore({ check = { none: true }, download = { contentLength: 1000, chunks: [500, 500] }, restart = { error: "relaunch failed: exec format error" }, notifications = { enabled: false }, autostart = false, openUrl = "reject", hold = [], pending = null, updateHost = true } = {}) {
  const ipc = window.__TINDREL_IPC__;
  const base = ipc.request.bind(ipc);
  const label = ipc.label;
  const core = {
    pending,
    shown: false,
    title: "Tindrel Update",
    autostart,
    notifications,
    emitted: [],
    opened: [],
    calls: [],
    // How many times each operation has answered (held ones count once released).
    answered: {},
    held: new Map(),
    holding: new Set(hold),
  };
  const fail = (text) => {
    throw text;
  };
  const onlyUpdate = () => label === "update" || fail("Only the update window can manage update state");
  const progress = (event, data) => window.__mockCore.emit("framework:updater-progress", { event, data });

  const outcome = (result) =>
    "error" in result ? Promise.reject(result.error) : Promise.resolve(result.ok).then((value) => JSON.stringify(value ?? null));
  const answers = {
    update_open: ({ manual }) => {
      if (label !== "settings") fail("Only Settings can request an update check");
      core.calls.push({ manual });
      return null;
    },
    update_take_request: () => {
      onlyUpdate();
      const taken = core.pending;
      core.pending = null;
      return taken;
    },
    update_show: () => (onlyUpdate(), (core.shown = true), null),
    update_hide: () => (onlyUpdate(), (core.shown = false), null),
    update_set_title: ({ title }) => (onlyUpdate(), (core.title = title), null),
    "framework:updater-check": () => {
      if (check.error) fail(check.error);
      // A build without an update host asks nobody and says why.
      if (check.notConfigured) return { unavailable: "notConfigured" };
      return check.none ? null : { rid: 1, currentVersion: "0.3.3", version: "0.4.0", date: "2026-11-20T09:00:00Z", body: "Sharper lawn edges.\nA calmer fox.", ...check.update };
    },
    "framework:updater-download-and-install": () => {
      progress("Started", download.contentLength === undefined ? {} : { contentLength: download.contentLength });
      for (const chunkLength of download.chunks) progress("Progress", { chunkLength });
      // A stalled download stays at its progress until the test finishes it.
      if (download.stall) return new Promise((resolve) => (core.finishDownload = () => (progress("Finished", {}), resolve(null))));
      if (download.error) fail(download.error);
      progress("Finished", {});
      return null;
    },
    "framework:process-restart": () => (restart.error ? fail(restart.error) : null),
    notification_get_status: () => {
      const { enabled, error } = core.notifications;
      if (error) fail(error);
      return { enabled, authorizationStatus: enabled ? "authorized" : "denied", alertEnabled: enabled, soundEnabled: enabled };
    },
    "framework:updater-is-configured": () => (label === "settings" ? updateHost : fail(`framework:updater-is-configured is not allowed for the window \`${label}\``)),
    "framework:autostart-is-enabled": () => core.autostart,
    "framework:autostart-enable": () => ((core.autostart = true), null),
    "framework:autostart-disable": () => ((core.autostart = false), null),
    "framework:open-url": ({ url }) => (core.opened.push(url), openUrl === "reject" ? fail("no handler for the URL") : null),
    notification_open_settings: () => {
      core.opened.push("notification settings");
      if (openUrl === "reject") fail("Cannot open the notification settings of Xfce: xfce4-notifyd-config is not installed; it comes with the Xfce notification service (xfce4-notifyd)");
      return null;
    },
    "framework:emit": ({ event, payload }) => {
      core.emitted.push({ event, payload });
      window.__mockCore.emit(event, payload);
      return null;
    },
  };

  const previous = ipc.request;
  ipc.request = (operation, argsJson) => {
    const answer = answers[operation];
    if (!answer) return previous.call(ipc, operation, argsJson);
    const run = () => {
      core.answered[operation] = (core.answered[operation] ?? 0) + 1;
      try {
        return { ok: answer(JSON.parse(argsJson)) };
      } catch (error) {
        return { error: String(error) };
      }
    };
    if (core.holding.has(operation)) {
      // Held: the operation runs (and reports its progress) only when the test releases it.
      return new Promise((resolve, reject) => {
        const queue = core.held.get(operation) ?? [];
        queue.push(() => outcome(run()).then(resolve, reject));
        core.held.set(operation, queue);
      });
    }
    return outcome(run());
  };
  window.__updateCore = {
    core,
    /** Records a request and announces it, as `update_open` does. */
    request(mode) {
      core.pending = core.pending === "manual" ? "manual" : mode;
      if (mode === "manual") core.shown = true;
      window.__mockCore.emit("update:check", core.pending);
    },
    release(operation) {
      core.holding.delete(operation);
      for (const go of core.held.get(operation) ?? []) go();
      core.held.delete(operation);
    },
    heldCount: (operation) => core.held.get(operation)?.length ?? 0,
  };
}
