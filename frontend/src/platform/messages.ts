// Message boxes and failure texts, for every part of the page that tells the user something:
// the shell's message box on the desktop, the alert box in a browser.
import { isDesktop, loadDialogService } from "./services";

/** A failure as text: an error's message, otherwise the value itself. */
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (typeof DOMException !== "undefined" && failure instanceof DOMException) return failure.message;
  return String(failure);
}

/** Shows a message box and settles once it has been dismissed. */
export async function showMessage(title: string, text: string, kind: "info" = "info"): Promise<void> {
  if (isDesktop()) {
    try {
      const { message } = await loadDialogService();
      await message(text, { title, kind });
      return;
    } catch (err) {
      console.error("Desktop dialog error:", err);
    }
  }
  window.alert(`${title}\n\n${text}`);
}
