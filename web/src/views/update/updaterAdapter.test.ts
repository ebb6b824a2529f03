import type { DownloadEvent, Update } from "../../lib/updater";
import { createUpdaterAdapter, progressPercent, type UpdaterPlugins } from "./updaterAdapter";
import type { UpdateProgress } from "./updateTypes";

function fakeUpdate(download: (onEvent: (event: DownloadEvent) => void) => Promise<void>) {
  return {
    currentVersion: "0.3.3",
    version: "0.4.0",
    date: null,
    body: "notes",
    installable: true,
    close: vi.fn(async () => undefined),
    downloadAndInstall: vi.fn(async (onEvent?: (event: DownloadEvent) => void) => download(onEvent ?? (() => undefined))),
  };
}

function plugins(overrides: Partial<UpdaterPlugins> = {}): UpdaterPlugins {
  return {
    isInsideApplication: () => true,
    getVersion: async () => "0.3.3",
    check: async () => null,
    relaunch: async () => undefined,
    ...overrides,
  };
}

const asUpdate = (u: ReturnType<typeof fakeUpdate>) => u as unknown as Update;

describe("progress arithmetic", () => {
  it.each<[DownloadEvent["event"], number, number | null, number | null]>([
    ["Started", 0, 1000, 0],
    ["Progress", 500, 1000, 50],
    ["Progress", 995, 1000, 99],
    ["Progress", 1000, 1000, 99],
    ["Progress", 1500, 1000, 99],
    ["Progress", 500, null, null],
    ["Progress", 500, 0, null],
    ["Finished", 1000, 1000, 99],
    ["Finished", 1000, null, null],
  ])("%s at %d of %j is %j", (event, downloaded, total, percent) => {
    expect(progressPercent(event, downloaded, total)).toBe(percent);
  });

  it("reports every event, restarting the count at Started", async () => {
    const update = fakeUpdate(async (emit) => {
      emit({ event: "Progress", data: { chunkLength: 300 } });
      emit({ event: "Started", data: { contentLength: 1000 } });
      emit({ event: "Progress", data: { chunkLength: 500 } });
      emit({ event: "Finished", data: {} });
    });
    const adapter = createUpdaterAdapter(plugins({ check: async () => asUpdate(update) }));
    await adapter.checkForUpdate();
    const seen: UpdateProgress[] = [];
    await adapter.downloadAndInstall((p) => seen.push(p));
    expect(seen).toEqual([
      { downloadedBytes: 300, totalBytes: null, percent: null },
      { downloadedBytes: 0, totalBytes: 1000, percent: 0 },
      { downloadedBytes: 500, totalBytes: 1000, percent: 50 },
      { downloadedBytes: 500, totalBytes: 1000, percent: 99 },
    ]);
    expect(update.close).toHaveBeenCalledOnce();
    await expect(adapter.downloadAndInstall(() => undefined)).rejects.toThrow("No checked update is available");
  });
});

describe("createUpdaterAdapter", () => {
  it("reports the page's own version outside the application", async () => {
    expect(await createUpdaterAdapter(plugins({ isInsideApplication: () => false, getVersion: async () => "9" })).getCurrentVersion()).toBe("0.3.3");
    expect(await createUpdaterAdapter(plugins({ getVersion: async () => "1.2.0" })).getCurrentVersion()).toBe("1.2.0");
  });

  it("a new check closes the kept handle first, ignoring a failing close", async () => {
    const first = fakeUpdate(async () => undefined);
    first.close.mockRejectedValue(new Error("gone"));
    const second = fakeUpdate(async () => undefined);
    const check = vi.fn().mockResolvedValueOnce(asUpdate(first)).mockResolvedValueOnce(asUpdate(second));
    const adapter = createUpdaterAdapter(plugins({ check }));
    expect(await adapter.checkForUpdate()).toEqual({ currentVersion: "0.3.3", version: "0.4.0", date: null, notes: "notes", installable: true });
    await adapter.checkForUpdate();
    expect(first.close).toHaveBeenCalledOnce();
    await adapter.downloadAndInstall(() => undefined);
    expect(second.downloadAndInstall).toHaveBeenCalledOnce();
    expect(first.downloadAndInstall).not.toHaveBeenCalled();
  });

  it("labels failures with their operation", async () => {
    const broken = fakeUpdate(async () => {
      throw "connection reset";
    });
    const adapter = createUpdaterAdapter(plugins({
      check: vi.fn().mockRejectedValueOnce("dns error").mockResolvedValue(asUpdate(broken)),
      relaunch: async () => {
        throw "exec failed";
      },
    }));
    await expect(adapter.checkForUpdate()).rejects.toEqual({ operation: "check", cause: "dns error" });
    await adapter.checkForUpdate();
    await expect(adapter.downloadAndInstall(() => undefined)).rejects.toEqual({ operation: "download", cause: "connection reset" });
    expect(broken.close).toHaveBeenCalledOnce();
    await expect(adapter.restart()).rejects.toEqual({ operation: "restart", cause: "exec failed" });
  });

  it("gives up a check after 15 s and a download after 5 minutes", async () => {
    vi.useFakeTimers();
    const stuck = fakeUpdate(() => new Promise<void>(() => undefined));
    const check = vi.fn().mockReturnValueOnce(new Promise(() => undefined)).mockResolvedValue(asUpdate(stuck));
    const adapter = createUpdaterAdapter(plugins({ check }));
    const checking = adapter.checkForUpdate().catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(14_999);
    let settled = false;
    void checking.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await checking).toEqual({ operation: "check", cause: expect.objectContaining({ message: expect.stringContaining("timed out") }) });

    await adapter.checkForUpdate();
    const downloading = adapter.downloadAndInstall(() => undefined).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(await downloading).toEqual({ operation: "download", cause: expect.objectContaining({ message: expect.stringContaining("timed out") }) });
    expect(stuck.close).toHaveBeenCalledOnce();
  });
});
