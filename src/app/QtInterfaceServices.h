// The interface services as the desktop shows them: message boxes, questions, and opening folders
// and addresses with the desktop's default handler.
#pragma once

void InstallQtInterfaceServices();
