import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import App from "./App";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { settleBodyFontStack } from "./fontStack";

// The page's own face carries one glyph and is always kept.
const styled = settleBodyFontStack(new Set(["Tindrel Undo Glyph"]));

const root = createRoot(document.getElementById("root")!);
const renderEditor = () =>
  root.render(
    <StrictMode>
      <ErrorBoundary area="The editor">
        <App />
      </ErrorBoundary>
    </StrictMode>,
  );
// With the page's style sheet in force, the editor is rendered while the script runs: in a
// task of its own it would wait behind the engine's drawing of the still empty page, over a
// dozen milliseconds in WebKitGTK at start. WebKitGTK may run the script before the sheet
// has arrived, and the editor's first fit must not measure an unstyled page: it then
// renders in a task of its own, as React schedules it.
if (styled) flushSync(renderEditor);
else renderEditor();
