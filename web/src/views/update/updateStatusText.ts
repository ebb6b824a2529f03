import type { Texts } from "../../i18n/translations";
import type { UpdateError, UpdateStatus } from "./updateTypes";

const ERROR_TEXTS: Record<UpdateError["kind"], keyof Texts> = {
  network: "updateErrorNetwork",
  invalidManifest: "updateErrorManifest",
  missingArchitecture: "updateErrorArchitecture",
  signature: "updateErrorSignature",
  download: "updateErrorDownload",
  install: "updateErrorInstall",
  restart: "updateErrorRestart",
  notConfigured: "updatesNotConfigured",
  unknown: "updateErrorUnknown",
};

export function updateStatusText(texts: Texts, status: UpdateStatus, error: Pick<UpdateError, "kind"> | null): string {
  switch (status) {
    case "checking":
      return texts.checkingForUpdates;
    case "downloading":
      return texts.updateDownloading;
    case "relaunching":
      return texts.updateRelaunching;
    case "upToDate":
      return texts.updateUpToDate;
    case "error":
      return texts[ERROR_TEXTS[error?.kind ?? "unknown"]] as string;
    default:
      return texts.updateIdle;
  }
}
