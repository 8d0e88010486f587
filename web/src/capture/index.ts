// Smart capture: the menu at the pointer, the status bubble, and the flow that connects them.
export { AiStatusBubble } from './AiStatusBubble';
export { SmartCaptureMenu } from './SmartCaptureMenu';
export { SafeHtml } from './SafeHtml';
export { useSmartCapture, type SmartCapture } from './useSmartCapture';
export { usePanelActions } from './panelActions';
