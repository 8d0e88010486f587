// Notes' bindings shown as applications.
export { identifyApp, lineIcon, type AppInfo, type AppIconComponent } from './identifyApp';
export { AppIcon, type AppIconProps } from './AppIcon';
