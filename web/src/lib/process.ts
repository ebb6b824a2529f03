import { frameworkRequest } from "./core";

/** Replaces the running program with a new start of it (after an installed update): resolves once the new start
 *  is under way, just before this program ends; rejects with the reason when it could not be started. */
export async function relaunch(): Promise<void> {
  await frameworkRequest<null>("process-restart");
}
