import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  readUserValue,
  removeStaleNotificationKeys,
  useWindowEvent,
  type NotificationType,
  type WindowEventName,
} from '../storage';
import { useUserScope } from '../userScope';
import { DEFAULT_NOTIFICATION_SOUND, playNotificationSound } from './sounds';

/** How long a notification stays on screen. */
export const NOTIFICATION_LIFETIME_MS = 8_000;

export interface NotificationItem {
  id: string;
  title?: string;
  message: string;
  timestamp: number;
  read: boolean;
  isPopup: boolean;
  type: NotificationType;
  scheduledFor?: unknown;
  isUserCreated: boolean;
  skipHistory: boolean;
  actionLabel?: string;
  actionEvent?: WindowEventName;
}

export interface NotificationContextValue {
  notifications: NotificationItem[];
  addNotification: (
    message: string,
    title?: string,
    type?: NotificationType,
    scheduledFor?: unknown,
    isUserCreated?: boolean,
    skipHistory?: boolean,
    actionLabel?: string,
    actionEvent?: WindowEventName,
  ) => void;
  markAsRead: (id: string) => void;
  markAllAsRead: () => void;
  dismissPopup: (id: string) => void;
  removeNotification: (id: string) => void;
  updateNotification: (id: string, patch: Partial<NotificationItem>) => void;
  /** Always 0: notifications are popups only, with no unread history. */
  unreadCount: number;
}

const NotificationContext = createContext<NotificationContextValue | null>(null);

function notificationId(): string {
  return `${Date.now()}${Math.random().toString(36).substring(2, 11)}`;
}

/**
 * The notifications of the account in scope, newest first, each shown for 8 s. Other parts raise
 * one by sending "pivra-toast".
 */
export function NotificationProvider({ children }: { children: ReactNode }) {
  const { storageId } = useUserScope();
  const [notifications, setNotifications] = useState<NotificationItem[]>([]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    removeStaleNotificationKeys();
  }, [storageId]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const removeNotification = useCallback((id: string) => {
    setNotifications((list) => (list.some((item) => item.id === id) ? list.filter((item) => item.id !== id) : list));
  }, []);

  const addNotification = useCallback<NotificationContextValue['addNotification']>(
    (message, title, type = 'info', scheduledFor, isUserCreated = false, skipHistory = false, actionLabel, actionEvent) => {
      const item: NotificationItem = {
        id: notificationId(),
        title,
        message,
        timestamp: Date.now(),
        read: false,
        isPopup: true,
        type,
        scheduledFor,
        isUserCreated,
        skipHistory,
        actionLabel,
        actionEvent,
      };
      setNotifications((list) => [item, ...list]);
      if (type !== 'system') {
        // Read at every notification: the settings panel changes the choice directly in storage.
        playNotificationSound(readUserValue('notificationSound', storageId) || DEFAULT_NOTIFICATION_SOUND);
      }
      // Never cancelled by a dismissal; removing an entry that is already gone changes nothing.
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        removeNotification(item.id);
      }, NOTIFICATION_LIFETIME_MS);
      timers.current.add(timer);
    },
    [storageId, removeNotification],
  );

  useWindowEvent('pivra-toast', (detail) => {
    if (typeof detail === 'string') {
      addNotification(detail);
    } else if (detail && typeof detail === 'object') {
      addNotification(
        String(detail.message ?? ''),
        detail.title,
        detail.type,
        undefined,
        detail.isUserCreated,
        detail.skipHistory,
        detail.actionLabel,
        detail.actionEvent,
      );
    }
  });

  const markAllAsRead = useCallback(() => setNotifications([]), []);
  const updateNotification = useCallback((id: string, patch: Partial<NotificationItem>) => {
    setNotifications((list) => list.map((item) => (item.id === id ? { ...item, ...patch } : item)));
  }, []);

  const value = useMemo<NotificationContextValue>(
    () => ({
      notifications,
      addNotification,
      markAsRead: removeNotification,
      markAllAsRead,
      dismissPopup: removeNotification,
      removeNotification,
      updateNotification,
      unreadCount: 0,
    }),
    [notifications, addNotification, removeNotification, markAllAsRead, updateNotification],
  );
  return <NotificationContext.Provider value={value}>{children}</NotificationContext.Provider>;
}

export function useNotifications(): NotificationContextValue {
  const context = useContext(NotificationContext);
  if (!context) throw new Error('useNotifications must be used within a NotificationProvider');
  return context;
}
