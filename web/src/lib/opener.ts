import { frameworkRequest } from "./core";

/** Opens a URL with the system's default handler; the core allows only the URLs of this window's permission sets. */
export async function openUrl(url: string): Promise<void> {
  await frameworkRequest<null>("open-url", { url });
}
