import { setNativeIpc } from "./bridge";
import { FakeIpc } from "../test/fakeIpc";
import { check, downloadEventFrom, UpdatesNotConfigured, type DownloadEvent } from "./updater";

const offered = { rid: 7, currentVersion: "0.3.3", version: "0.4.0", date: "2026-01-05T00:00:00Z", body: "Notes" };

describe("updater", () => {
  it("check yields null without an update and a handle with one", async () => {
    setNativeIpc(new FakeIpc("update").answer("framework:updater-check", null));
    expect(await check()).toBeNull();
    setNativeIpc(new FakeIpc("update").answer("framework:updater-check", offered));
    expect(await check()).toMatchObject({ currentVersion: "0.3.3", version: "0.4.0", date: offered.date, body: "Notes", rid: 7 });
  });

  it("check fails as not configured when the build has no update host", async () => {
    setNativeIpc(new FakeIpc("update").answer("framework:updater-check", { unavailable: "notConfigured" }));
    const failure = await check().then(
      () => null,
      (error: unknown) => error,
    );
    expect(failure).toBeInstanceOf(UpdatesNotConfigured);
    expect(failure).toMatchObject({ kind: "notConfigured" });
  });

  it.each([
    [undefined, true],
    [true, true],
    [false, false],
  ])("an answer with installable %j gives a handle that is installable: %j", async (installable, expected) => {
    setNativeIpc(new FakeIpc("update").answer("framework:updater-check", { ...offered, installable }));
    expect((await check())?.installable).toBe(expected);
  });

  it.each([[{ version: "0.4.0" }], [{ currentVersion: "0.3.3", version: 4 }], [{ ...offered, installable: "no" }], [[]], ["0.4.0"]])(
    "check rejects a malformed answer %j",
    async (answer) => {
      setNativeIpc(new FakeIpc("update").answer("framework:updater-check", answer));
      await expect(check()).rejects.toThrow("invalid update record");
    },
  );

  it("download-and-install reports the progress events sent while it runs", async () => {
    const ipc = new FakeIpc("update").answer("framework:updater-check", offered).hold("framework:updater-download-and-install");
    setNativeIpc(ipc);
    const update = (await check())!;
    const events: DownloadEvent[] = [];
    const running = update.downloadAndInstall((event) => events.push(event));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(ipc.callsOf("framework:updater-download-and-install")).toEqual([{ rid: 7 }]);
    ipc.emit("framework:updater-progress", { event: "Started", data: { contentLength: 1000 } });
    ipc.emit("framework:updater-progress", { event: "Progress", data: { chunkLength: 500 } });
    ipc.emit("framework:updater-progress", { event: "Progress", data: { chunkLength: "lots" } });
    ipc.emit("framework:updater-progress", { event: "Finished", data: {} });
    ipc.release("framework:updater-download-and-install", { ok: null });
    await running;
    ipc.emit("framework:updater-progress", { event: "Progress", data: { chunkLength: 1 } });
    expect(events).toEqual([
      { event: "Started", data: { contentLength: 1000 } },
      { event: "Progress", data: { chunkLength: 500 } },
      { event: "Finished", data: {} },
    ]);
  });

  it("a failed install rejects with the core's text and stops listening", async () => {
    const ipc = new FakeIpc("update")
      .answer("framework:updater-check", offered)
      .answer("framework:updater-download-and-install", () => {
        throw "signature verification failed";
      });
    setNativeIpc(ipc);
    const update = (await check())!;
    const onEvent = vi.fn();
    await expect(update.downloadAndInstall(onEvent)).rejects.toBe("signature verification failed");
    ipc.emit("framework:updater-progress", { event: "Finished", data: {} });
    expect(onEvent).not.toHaveBeenCalled();
  });

  it("a closed handle downloads nothing", async () => {
    const ipc = new FakeIpc("update").answer("framework:updater-check", offered);
    setNativeIpc(ipc);
    const update = (await check())!;
    await update.close();
    await update.close();
    await expect(update.downloadAndInstall()).rejects.toThrow("closed");
    expect(ipc.callsOf("framework:updater-download-and-install")).toEqual([]);
  });

  it.each([
    [{ event: "Started", data: {} }, { event: "Started", data: {} }],
    [{ event: "Started", data: { contentLength: null } }, { event: "Started", data: {} }],
    [{ event: "Started" }, { event: "Started", data: {} }],
    [{ event: "Progress", data: { chunkLength: -1 } }, null],
    [{ event: "Progress", data: {} }, null],
    [{ event: "Done", data: {} }, null],
    [null, null],
  ])("reads the progress payload %j as %j", (payload, event) => {
    expect(downloadEventFrom(payload)).toEqual(event);
  });
});
