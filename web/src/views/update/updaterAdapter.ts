// The updater plugin behind time limits, with the download's progress as a percent and failures labelled by
// the operation that failed.
import { getVersion } from "../../lib/app";
import { hasNativeIpc } from "../../lib/bridge";
import { relaunch } from "../../lib/process";
import { check, type DownloadEvent, type Update } from "../../lib/updater";
import type { AvailableUpdate, UpdateOperationFailure, UpdateProgress } from "./updateTypes";

export const CHECK_TIME_LIMIT_MS = 15_000;
export const DOWNLOAD_TIME_LIMIT_MS = 300_000;
/** The page's own version, shown only outside the application. */
export const PAGE_VERSION = "0.3.3";

export interface UpdaterAdapter {
  getCurrentVersion(): Promise<string>;
  checkForUpdate(): Promise<AvailableUpdate | null>;
  downloadAndInstall(onProgress: (progress: UpdateProgress) => void): Promise<void>;
  restart(): Promise<void>;
}

/** The framework operations the adapter stands on; tests give their own. */
export interface UpdaterPlugins {
  isInsideApplication(): boolean;
  getVersion(): Promise<string>;
  check(): Promise<Update | null>;
  relaunch(): Promise<void>;
}

const frameworkPlugins: UpdaterPlugins = { isInsideApplication: hasNativeIpc, getVersion, check, relaunch };

function withTimeLimit<T>(work: Promise<T>, limitMs: number, what: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} timed out after ${limitMs / 1000} s`)), limitMs);
  });
  return Promise.race([work, expired]).finally(() => clearTimeout(timer));
}

const failure = (operation: UpdateOperationFailure["operation"], cause: unknown): UpdateOperationFailure => ({ operation, cause });

async function closeQuietly(handle: Update): Promise<void> {
  try {
    await handle.close();
  } catch {
    // A handle that cannot be closed is simply dropped.
  }
}

/** Percent of the download: never 100, so the view never claims a finished download before installation. */
export function progressPercent(event: DownloadEvent["event"], downloaded: number, total: number | null): number | null {
  if (event === "Finished") return total === null ? null : 99;
  if (total === null || total <= 0) return null;
  return Math.min(99, Math.round((downloaded / total) * 100));
}

export function createUpdaterAdapter(plugins: UpdaterPlugins = frameworkPlugins): UpdaterAdapter {
  let kept: Update | null = null;

  return {
    async getCurrentVersion() {
      if (!plugins.isInsideApplication()) return PAGE_VERSION;
      return plugins.getVersion();
    },

    async checkForUpdate() {
      if (kept) {
        const previous = kept;
        kept = null;
        await closeQuietly(previous);
      }
      let update: Update | null;
      try {
        update = await withTimeLimit(plugins.check(), CHECK_TIME_LIMIT_MS, "The update check");
      } catch (cause) {
        throw failure("check", cause);
      }
      if (!update) return null;
      kept = update;
      return {
        currentVersion: update.currentVersion,
        version: update.version,
        date: update.date,
        notes: update.body,
        installable: update.installable,
      };
    },

    async downloadAndInstall(onProgress) {
      const handle = kept;
      if (!handle) throw new Error("No checked update is available");
      let downloaded = 0;
      let total: number | null = null;
      const report = (event: DownloadEvent) => {
        if (event.event === "Started") {
          total = event.data.contentLength ?? null;
          downloaded = 0;
        } else if (event.event === "Progress") {
          downloaded += event.data.chunkLength;
        }
        onProgress({ downloadedBytes: downloaded, totalBytes: total, percent: progressPercent(event.event, downloaded, total) });
      };
      try {
        await withTimeLimit(handle.downloadAndInstall(report), DOWNLOAD_TIME_LIMIT_MS, "The update download");
      } catch (cause) {
        throw failure("download", cause);
      } finally {
        if (kept === handle) kept = null;
        await closeQuietly(handle);
      }
    },

    async restart() {
      try {
        await plugins.relaunch();
      } catch (cause) {
        throw failure("restart", cause);
      }
    },
  };
}
