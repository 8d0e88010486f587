import { AnimatePresence, LayoutGroup } from 'motion/react';
import { Suspense, useCallback, useEffect, useMemo, useState } from 'react';
import type { DashboardProps } from '../dashboard/Dashboard';
import type { CaptureOverlayProps } from '../capture/CaptureOverlay';
import type { CropAndAskModalProps } from '../capture/CropAndAskModal';
import type { SmartReplyAssistantProps } from '../capture/SmartReplyAssistant';
import type { InteractiveOCROverlayProps } from '../capture/InteractiveOCROverlay';
import type { FloatingDictionaryProps } from '../dictionary/FloatingDictionary';
import { useAuth } from '../foundation/auth/AuthProvider';
import { DESKTOP_VIEW_LOADERS, lazyView, usePreloadDesktopViews } from '../foundation/lazyViews';
import { ToastStack } from '../foundation/notifications/ToastStack';
import { useSettings } from '../foundation/settings/SettingsProvider';
import { StartupUpdateCheck } from '../foundation/update/StartupUpdateCheck';
import { invokeCommand, useActiveContext } from '../bridge';
import { useInteraction, useScreenSync } from '../foundation/interaction';
import { useWindowEvent } from '../foundation/storage';
import { useGlobalShortcuts } from '../foundation/useGlobalShortcuts';
import { useOnboarding } from '../foundation/onboarding/OnboardingProvider';
import { GuideOrb } from '../firstRun/GuideOrb';
import { WelcomePopup } from '../firstRun/WelcomePopup';
// The notes feature's start-time parts come from their own modules: its index also offers the
// dashboard's notes tab, and importing that here would put the note editor into the page's first load.
import { DockedNotesRail, HiddenNotesPanel, type NoteProps } from '../notes/floating';
import { useNoteConnections } from '../notes/topics/useNoteConnections';
import { useNotes } from '../notes/useNotes';
import { UnsavedNotesNotice } from '../notes/UnsavedNotesNotice';
import { useInteractionModeRule } from './modeRule';
import { OverlayNotesContext, useNoteActions } from './noteActions';
import { useWordLookup } from './wordLookup';
import { AiStatusBubble, SmartCaptureMenu, usePanelActions, useSmartCapture } from '../capture';
import { VoiceHud } from '../voice';
import { useOverlayVoice } from './voiceGlue';

const NO_NOTES: ReturnType<typeof useNotes>['visibleNotes'] = [];

const loadDashboard = () => import('../dashboard/Dashboard');
DESKTOP_VIEW_LOADERS.Dashboard = loadDashboard;
const Dashboard = lazyView<DashboardProps>(loadDashboard, 'Dashboard');
const loadNote = () => import('../notes/floating/Note');
DESKTOP_VIEW_LOADERS.Note = loadNote;
const Note = lazyView<NoteProps>(loadNote, 'Note');
const loadCaptureOverlay = () => import('../capture/CaptureOverlay');
DESKTOP_VIEW_LOADERS.CaptureOverlay = loadCaptureOverlay;
const CaptureOverlay = lazyView<CaptureOverlayProps>(loadCaptureOverlay, 'CaptureOverlay');
const loadOcrViewer = () => import('../capture/InteractiveOCROverlay');
DESKTOP_VIEW_LOADERS.InteractiveOCROverlay = loadOcrViewer;
const InteractiveOCROverlay = lazyView<InteractiveOCROverlayProps>(loadOcrViewer, 'InteractiveOCROverlay');
const loadReplyWriter = () => import('../capture/SmartReplyAssistant');
DESKTOP_VIEW_LOADERS.SmartReplyAssistant = loadReplyWriter;
const SmartReplyAssistant = lazyView<SmartReplyAssistantProps>(loadReplyWriter, 'SmartReplyAssistant');
const loadCropAndAsk = () => import('../capture/CropAndAskModal');
DESKTOP_VIEW_LOADERS.CropAndAskModal = loadCropAndAsk;
const CropAndAskModal = lazyView<CropAndAskModalProps>(loadCropAndAsk, 'CropAndAskModal');

const loadFloatingDictionary = () => import('../dictionary/FloatingDictionary');
DESKTOP_VIEW_LOADERS.FloatingDictionary = loadFloatingDictionary;
const FloatingDictionary = lazyView<FloatingDictionaryProps>(loadFloatingDictionary, 'FloatingDictionary');

/** The dashboard's open state and the note it edits, with the actions that change them. */
export function useDashboardControl() {
  const [dashboardOpen, setDashboardOpen] = useState(false);
  const [editingNoteId, setEditingNoteId] = useState<string | null>(null);
  const openDashboard = useCallback(() => setDashboardOpen(true), []);
  const closeDashboard = useCallback(() => {
    setDashboardOpen(false);
    setEditingNoteId(null);
  }, []);
  const openInDashboard = useCallback((noteId: string) => {
    setDashboardOpen(true);
    setEditingNoteId(noteId);
  }, []);
  return { dashboardOpen, editingNoteId, setEditingNoteId, openDashboard, closeDashboard, openInDashboard };
}

/**
 * The overlay's root, shown to a signed-in user inside the per-account providers: a transparent
 * layer over the whole window that lets every click through. Floating views sit inside it, take
 * pointer events for their own areas only and report those areas as interaction zones.
 *
 * The views mount in this order, lowest first: guide orb, welcome popup, capture overlay,
 * extracted-text viewer, AI status bubble, then inside the layout group the notifications, the
 * notice of unsaved notes, the docked-notes rail, the hidden-notes panel, the dashboard (always mounted, shown through
 * `isOpen`), the floating notes, the capture menu, the reply assistant, the crop-and-ask dialog,
 * the voice display, the floating dictionary and the start-up update check. Each joins the tree in
 * its place when it exists; views loaded on demand sit in a boundary of their own that shows
 * nothing while they load.
 */
export function App() {
  const { user } = useAuth();
  const {
    showGuideOrb,
    defaultNoteColor,
    defaultNoteSize,
    newNoteShortcut,
    dashboardShortcut,
    lookupShortcut,
    smartCaptureShortcut,
    voiceEnabled,
    voiceShortcut,
    voiceInputDevice,
  } = useSettings();
  const activeContext = useActiveContext();
  const { isFocusMode } = useInteraction();
  // The one note store of the overlay: every view that shows or makes notes gets it from here.
  const notes = useNotes(activeContext, isFocusMode);
  const noteActions = useNoteActions(notes, defaultNoteColor, defaultNoteSize);
  const connections = useNoteConnections(notes.notes);
  const overlayNotes = useMemo(() => ({ ...notes, ...noteActions }), [notes, noteActions]);
  const dashboard = useDashboardControl();
  const { updateNote } = notes;
  // First run: the tutorial shows notes only at its note step, so nothing covers its cards.
  const onboarding = useOnboarding();
  const [quickAccessOpen, setQuickAccessOpen] = useState(false);
  const tourHidesNotes = onboarding.isActive && onboarding.step !== 'new_note';
  const shownNotes = tourHidesNotes ? NO_NOTES : notes.visibleNotes;
  const floatingNotes = useMemo(() => shownNotes.filter((note) => !note.docked), [shownNotes]);
  const dockedNotes = useMemo(() => shownNotes.filter((note) => note.docked), [shownNotes]);
  const restoreNote = useCallback((id: string) => updateNote(id, { docked: false }), [updateNote]);
  const unhideNote = useCallback((id: string) => updateNote(id, { archived: false, isHidden: false }), [updateNote]);
  const lookup = useWordLookup();
  const { openWordLookup } = lookup;
  // Nothing in the program sends it; an empty word opens the panel with the selection, as the
  // shortcut does.
  useWindowEvent('pivra-open-dictionary', (detail) => void openWordLookup(detail?.word ?? ''));
  const capture = useSmartCapture({ activeContext, addNote: notes.addNote, defaultNoteColor, defaultNoteSize });
  const { setSmartCaptureState, setAiActionState } = capture;
  const closeCaptureMenu = useCallback(() => setSmartCaptureState((state) => ({ ...state, isOpen: false })), [setSmartCaptureState]);
  const closeAiBubble = useCallback(() => setAiActionState((state) => ({ ...state, active: false })), [setAiActionState]);
  const { setInteractiveOcrState } = capture;
  const closeOcrViewer = useCallback(() => setInteractiveOcrState((state) => ({ ...state, isOpen: false })), [setInteractiveOcrState]);
  const lookupSelection = useCallback(() => void openWordLookup(), [openWordLookup]);
  const setNoteContent = useCallback((id: string, content: string) => updateNote(id, { content }), [updateNote]);

  // Dictation: the flow, where its text goes, and its controls for the notes, crop and ask
  // (`voice.cropAsk`: registerVoiceHandler and the recording's values), the guide orb
  // (`voice.guideOrb`) and the status display.
  const voice = useOverlayVoice({
    voiceEnabled,
    voiceShortcut,
    voiceInputDevice,
    activeContext,
    createNote: noteActions.onCreateNote,
    updateNoteContent: setNoteContent,
    openDashboard: dashboard.openDashboard,
    // The tutorial takes the orb's corner: the status display keeps its own place meanwhile.
    showGuideOrb: showGuideOrb && !onboarding.isActive,
  });
  const panels = usePanelActions({
    capture,
    activeContext,
    addNote: notes.addNote,
    defaultNoteColor,
    defaultNoteSize,
    isVoiceRecording: voice.cropAsk.isVoiceRecording,
    onCancelVoice: voice.cropAsk.onCancelVoice,
  });

  // Start-up effects run in this order: the preload, the mode rule, the screen sync.
  usePreloadDesktopViews();
  useInteractionModeRule({
    userId: user?.uid ?? null,
    showGuideOrb,
    visibleNoteCount: shownNotes.length,
    dashboardOpen: dashboard.dashboardOpen,
    dictionaryOpen: lookup.dictionaryOpen,
    captureMenuOpen: capture.smartCaptureState.isOpen,
    textViewerOpen: capture.interactiveOcrState.isOpen,
    cropAskOpen: capture.cropAskState.isOpen,
    voiceBusy: voice.voiceBusy,
    onboardingActive: onboarding.isActive,
    quickAccessOpen,
  });
  useScreenSync();
  useGlobalShortcuts(
    newNoteShortcut,
    dashboardShortcut,
    lookupShortcut,
    noteActions.openNewNote,
    dashboard.openDashboard,
    lookupSelection,
  );

  // The native watcher keeps no combination of its own between starts: send it at start and after
  // every change.
  useEffect(() => {
    if (!smartCaptureShortcut) return;
    const keys = smartCaptureShortcut.split('+').map((token) => token.trim());
    invokeCommand('set_magic_capture_shortcut', { keys }).catch((error: unknown) => {
      console.error('Failed to set smart capture shortcut', error);
    });
  }, [smartCaptureShortcut]);

  return (
    <OverlayNotesContext.Provider value={overlayNotes}>
      <Suspense fallback={null}>
        {/* Absolute, not fixed: a fixed root would be a stacking context of its own, under every
            view placed into the page body whatever its layer (see foundation/layers). */}
        <div id="overlay-root" className="pointer-events-none absolute inset-0 bg-transparent font-sans">
          <GuideOrb
            onQuickAccessPanelChange={setQuickAccessOpen}
            {...voice.guideOrb}
            isVoiceActive={voice.dictation.isVoiceRecording}
            isVoiceUnavailable={voice.dictation.voiceProcessingState === 'error' && !voice.dictation.isVoiceRecording}
            onNewNote={noteActions.openNewNote}
            onTriggerSmartCapture={() => void capture.triggerManualSmartCapture()}
            onTriggerZelvo={() => void openWordLookup()}
            onOpenDashboard={dashboard.openDashboard}
            isNoteOpen={floatingNotes.length > 0}
            // Continue at the note step hides nothing: the tutorial holds every note back from its
            // next step on, and the note the user just made floats again once it ends, instead of
            // staying hidden with no way back that a new user would find.
            isSmartCaptureOpen={capture.smartCaptureState.isOpen}
            onCloseSmartCapture={closeCaptureMenu}
            isDictionaryOpen={lookup.dictionaryOpen}
            onCloseDictionary={lookup.closeDictionary}
            onCloseDashboard={dashboard.closeDashboard}
          />
          <WelcomePopup suppress={onboarding.isActive} />
          <Suspense fallback={null}>
            <CaptureOverlay
              active={capture.captureOverlay.active}
              fullScreenImage={capture.captureOverlay.image}
              onCapture={capture.handleCaptureComplete}
            />
          </Suspense>
          <Suspense fallback={null}>
            <InteractiveOCROverlay
              isOpen={capture.interactiveOcrState.isOpen}
              image={capture.interactiveOcrState.image}
              extractedText={capture.interactiveOcrState.extractedText}
              isLoading={capture.interactiveOcrState.isLoading}
              onClose={closeOcrViewer}
              onCreateNote={capture.handleOcrCreateNote}
              onSummarize={capture.handleOcrSummarize}
              onTranslate={capture.handleOcrTranslate}
            />
          </Suspense>
          <AiStatusBubble
            active={capture.aiActionState.active}
            status={capture.aiActionState.status}
            action={capture.aiActionState.action}
            errorMessage={capture.aiActionState.errorMessage}
            x={capture.aiActionState.x}
            y={capture.aiActionState.y}
            onRetry={capture.handleAIRetry}
            onClose={closeAiBubble}
          />
          <LayoutGroup>
            <ToastStack />
            <UnsavedNotesNotice unsaved={notes.unsaved} onRetry={notes.retrySave} />
            <DockedNotesRail dockedNotes={dockedNotes} onRestoreNote={restoreNote} />
            <HiddenNotesPanel hiddenNotes={notes.hiddenContextNotes} onUnhide={unhideNote} />
            <Suspense fallback={null}>
              <Dashboard
                isOpen={dashboard.dashboardOpen}
                onClose={dashboard.closeDashboard}
                notes={notes.notes}
                rawNotes={notes.rawNotes}
                onUpdateNote={notes.updateNote}
                onDeleteNote={notes.deleteNote}
                onNewNote={noteActions.openNewNote}
                onCreateNote={noteActions.onCreateNote}
                editingNoteId={dashboard.editingNoteId}
                setEditingNoteId={dashboard.setEditingNoteId}
                onOpenInDashboard={dashboard.openInDashboard}
                noteConnections={connections.noteConnections}
                onRefreshConnections={connections.refreshConnections}
                connectionsLoading={connections.isLoading}
                connectionsError={connections.error}
              />
            </Suspense>
            <Suspense fallback={null}>
              <AnimatePresence>
                {floatingNotes.map((note) => (
                  <Note
                    key={note.id}
                    note={note}
                    onUpdate={notes.updateNote}
                    onDelete={notes.deleteNote}
                    onFocus={notes.bringToFront}
                    activeContext={activeContext}
                    onOpenInDashboard={dashboard.openInDashboard}
                    voice={voice.noteDictation}
                  />
                ))}
              </AnimatePresence>
            </Suspense>
            <SmartCaptureMenu state={capture.smartCaptureState} onClose={closeCaptureMenu} onAction={capture.handleSmartAction} />
            <Suspense fallback={null}>
              <SmartReplyAssistant {...capture.replyAssistantState} {...panels.replyWriter} />
            </Suspense>
            <Suspense fallback={null}>
              <CropAndAskModal {...capture.cropAskState} {...voice.cropAsk} {...panels.cropAsk} />
            </Suspense>
            <VoiceHud {...voice.hud} />
            <Suspense fallback={null}>
              <FloatingDictionary
                isOpen={lookup.dictionaryOpen}
                initialWord={lookup.dictionaryWord}
                onClose={lookup.closeDictionary}
              />
            </Suspense>
            <StartupUpdateCheck />
          </LayoutGroup>
        </div>
      </Suspense>
    </OverlayNotesContext.Provider>
  );
}
