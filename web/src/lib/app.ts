import { nativeIpc } from "./bridge";

export async function getVersion(): Promise<string> {
  return JSON.parse(await nativeIpc().request("framework:app-version", "{}")) as string;
}
