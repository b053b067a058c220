import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import App from "./App";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { settleBodyFontStack } from "./fontStack";

// The page's own face carries one glyph and is always kept.
settleBodyFontStack(new Set(["Tindrel Undo Glyph"]));

// The editor is rendered while the script runs, not in a task of its own: such a task
// waits behind the engine's drawing of the still empty page, which WebKitGTK spends
// over a dozen milliseconds on at start.
const root = createRoot(document.getElementById("root")!);
flushSync(() =>
  root.render(
    <StrictMode>
      <ErrorBoundary area="The editor">
        <App />
      </ErrorBoundary>
    </StrictMode>,
  ),
);
