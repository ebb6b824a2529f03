import { frameworkRequest } from "./core";

/** Replaces the running program with a new start of it (after an installed update). Resolves only if it failed to. */
export async function relaunch(): Promise<void> {
  await frameworkRequest<null>("process-restart");
}
