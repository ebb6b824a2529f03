import { frameworkRequest } from "./core";

/** The running program's version, e.g. "0.3.3". */
export async function getVersion(): Promise<string> {
  const version = await frameworkRequest<unknown>("app-version");
  if (typeof version !== "string") throw new Error("framework:app-version answered without a version text");
  return version;
}
