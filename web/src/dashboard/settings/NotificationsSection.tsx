import { NOTIFICATION_SOUNDS } from '../../foundation/notifications/sounds';
import { ChoiceButton, SectionTitle, SettingRow, Switch } from './controls';

export interface NotificationsSectionProps {
  pushNotifications: boolean;
  onTogglePush: () => void;
  notificationSound: string;
  onChooseSound: (name: string) => void;
}

export function NotificationsSection({ pushNotifications, onTogglePush, notificationSound, onChooseSound }: NotificationsSectionProps) {
  return (
    <section>
      <SectionTitle>Notifications</SectionTitle>
      <div className="space-y-4">
        <SettingRow
          label="Desktop Push Notifications"
          description="Receive system-level notifications for notes, capture alerts, and Zelvo"
        >
          <Switch label="Desktop Push Notifications" checked={pushNotifications} onToggle={onTogglePush} />
        </SettingRow>
        <SettingRow
          label="Notification Sound"
          description="Choose an audio alert for Zelvo, capture alerts, and notifications"
          stacked
        >
          <div className="flex flex-wrap gap-2">
            {NOTIFICATION_SOUNDS.map((name) => (
              <ChoiceButton
                key={name}
                selected={notificationSound === name}
                title={name === 'None' ? undefined : 'Click to preview'}
                onClick={() => onChooseSound(name)}
              >
                {name}
              </ChoiceButton>
            ))}
          </div>
        </SettingRow>
      </div>
    </section>
  );
}
