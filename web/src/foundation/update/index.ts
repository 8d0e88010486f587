// The update check: the page's side of the shell's update service.
export {
  checkForUpdate,
  getPendingUpdate,
  setPendingUpdate,
  setUpdateAvailable,
  Update,
  type CheckOptions,
  type DownloadEvent,
} from './updateCheck';
export { StartupUpdateCheck } from './StartupUpdateCheck';
export { UpdaterButton, type UpdaterStatus } from './UpdaterButton';
export { useUpdateAvailability, type UpdateAvailability } from './updateAvailability';
