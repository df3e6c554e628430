#include "vertix/gui/gui_environment.h"

namespace vertix {

CGUIEnvironment::CGUIEnvironment(io::CFileSystem* fileSystem, video::IVideoDriver* driver,
                                 IOSOperator* systemInfo)
    : fileSystem_(fileSystem), driver_(driver), systemInfo_(systemInfo), receiver_(*this) {}

bool CGUIEnvironment::CReceiver::OnEvent(kqf::CoreEvent&) {
    ++owner_.eventCount_;
    return false;
}

}  // namespace vertix
