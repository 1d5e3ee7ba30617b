select session_user "USER"
